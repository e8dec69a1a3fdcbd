// Damaged or fake recordings a user may have in a chassis folder, loaded into the sound
// bank through OpenAL Soft's loopback device: each is refused with the bank's message
// and leaves the slot empty, or, when its data can be read, plays what is really there;
// never a crash, a hang or a changed file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

// 16-bit PCM frames of a loud square wave.
std::string Frames(int frames, int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames * channels; ++i)
    samples.push_back(static_cast<int16_t>((i / channels) % 20 < 10 ? 12000 : -12000));
  return wav::EncodePcm16(samples);
}

// A RIFF WAV file of 16-bit PCM whose data and fmt chunks declare any size.
std::string Wav(uint32_t rate, uint16_t channels, const std::string& body, std::optional<uint32_t> data_size = {},
                std::optional<uint32_t> fmt_size = {}) {
  return wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, channels, static_cast<int>(rate)), fmt_size),
                    wav::DataChunk(body, data_size)});
}

class BadRecordings : public ::testing::Test {
 protected:
  BadRecordings()
      : m_bank(m_host, [this]() -> std::unique_ptr<AudioDevice> {
          auto device = OpenAlLoopbackDevice::Open(48000);
          m_device = device.get();
          return device;
        }) {}

  void SetUp() override {
    m_bank.InitSoundBank();
    ASSERT_NE(m_device, nullptr);
    m_good = m_dir.Write("good.wav", Wav(22050, 1, Frames(2205, 1)));
  }

  // Peak level of the slot played alone for a while: slots 1..6 hold silence.
  float PlaySlot0() {
    const std::string quiet = m_dir.Write("quiet.wav", Wav(22050, 1, std::string(200, '\0')));
    for (int16_t slot = 1; slot < 7; ++slot) m_bank.LoadSlot(quiet, slot);
    m_bank.PlayAll(true);
    float peak = 0;
    int not_finite = 0;
    for (int block = 0; block < 10; ++block)
      for (const float s : m_device->Render(480)) {
        if (!std::isfinite(s)) ++not_finite;
        peak = std::max(peak, std::fabs(s));
      }
    EXPECT_EQ(not_finite, 0);
    m_bank.StopAll();
    return peak;
  }

  test::TempDir m_dir;
  test::RecordingHost m_host;
  OpenAlLoopbackDevice* m_device = nullptr;
  SoundBank m_bank;
  std::string m_good;
};

TEST_F(BadRecordings, AreRefusedWithTheMessageAndLeaveTheSlotEmpty) {
  const std::string valid = Wav(22050, 1, Frames(100, 1));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated header", valid.substr(0, 30)},
      {"header only, cut inside the data chunk's header", valid.substr(0, 40)},
      {"zero sample rate", Wav(0, 1, Frames(100, 1))},
      {"zero frames", Wav(22050, 1, "")},
      {"a huge declared format chunk", Wav(22050, 1, Frames(100, 1), 200, 0xFFFFFFF0u)},
      {"a text file named .wav", "[engine]\r\nrpm=9000\r\nThis is not a recording.\r\n"},
      {"an empty file", ""},
      {"six channels", Wav(22050, 6, Frames(100, 6))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.messages.clear();
    m_bank.LoadSlot(m_good, 0);
    ASSERT_TRUE(m_bank.SlotLoaded(0));
    const std::string path = m_dir.Write("bad.wav", c.bytes);
    m_bank.LoadSlot(path, 0);
    EXPECT_FALSE(m_bank.SlotLoaded(0));
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0], (test::Message{"Could not load sound.", Icon::Warning, kDefaultTitle}));
    EXPECT_EQ(test::ReadAll(path), c.bytes);
    // Setting a refused slot's values does nothing, as for any empty slot.
    EXPECT_NO_THROW(m_bank.SetSlotFrequency(0, 22050));
    EXPECT_NO_THROW(m_bank.SetSlotVolume(0, -500));
  }
}

// A header that claims far more data than the file holds (a copy cut short): the frames
// that are there play, and nothing waits for or allocates the rest.
TEST_F(BadRecordings, AHugeDeclaredDataChunkPlaysTheFramesThatAreThere) {
  const std::string bytes = Wav(22050, 1, Frames(2205, 1), 0x7FFFFFF0u);
  const std::string path = m_dir.Write("cut.wav", bytes);
  m_bank.LoadSlot(path, 0);
  ASSERT_TRUE(m_bank.SlotLoaded(0));
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_GT(PlaySlot0(), 0.1f);
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_EQ(test::ReadAll(path), bytes);
}

// Damaged float files: samples far beyond full scale, infinities or NaNs would spread
// through the mixer's sums and its limiter into output that is not finite. They play as
// silence, the rest of the recording as it is, with no message; the file stays as it was.
TEST_F(BadRecordings, DamagedFloatSamplesPlayAsSilence) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double odd, even;  // every 50th sample, and the one after it
  } cases[] = {{"1e30 and -1e20", 1e30, -1e20}, {"+100.0", 100.0, 100.0}, {"+infinity and -infinity", inf, -inf},
               {"NaN", NAN, NAN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.messages.clear();
    std::vector<double> samples;
    for (int i = 0; i < 2205; ++i)
      samples.push_back(i % 50 == 3 ? c.odd : i % 50 == 4 ? c.even : i % 50 < 25 ? 0.4 : -0.4);
    const std::string bytes = wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Float32, 1, 22050)),
                                         wav::DataChunk(wav::Encode(wav::Encoding::Float32, samples))});
    const std::string path = m_dir.Write("loud.wav", bytes);
    m_bank.LoadSlot(path, 0);
    ASSERT_TRUE(m_bank.SlotLoaded(0));
    const float peak = PlaySlot0();  // and every output sample finite
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_EQ(test::ReadAll(path), bytes);
  }
}

// What common writers leave (sizes never filled in, a stream's unknown size, the fmt
// chunk after the data) loads and plays its sound, with no message.
TEST_F(BadRecordings, LayoutsThatWritersLeaveLoadAndPlay) {
  const std::string pcm = Frames(2205, 1);
  const wav::Chunk fmt = wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050));
  std::string riff_unset = wav::Riff({fmt, wav::DataChunk(pcm, 0)});
  riff_unset.replace(4, 4, std::string(4, '\0'));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"data size 0", wav::Riff({fmt, wav::DataChunk(pcm, 0)})},
      {"data and RIFF sizes 0", riff_unset},
      {"data size 0xFFFFFFFF", wav::Riff({fmt, wav::DataChunk(pcm, 0xFFFFFFFFu)})},
      {"fmt after the data", wav::Riff({wav::DataChunk(pcm), fmt})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.messages.clear();
    const std::string path = m_dir.Write("unset.wav", c.bytes);
    m_bank.LoadSlot(path, 0);
    ASSERT_TRUE(m_bank.SlotLoaded(0));
    EXPECT_GT(PlaySlot0(), 0.1f);
    EXPECT_TRUE(m_host.messages.empty());
  }
}

}  // namespace
}  // namespace vornak
