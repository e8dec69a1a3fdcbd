// An arbitrary file loaded as a recording into the sound bank over OpenAL Soft's
// loopback device (libsndfile reads it, as for a user's file): loading must fail with
// the bank's message or give a buffer that plays, pitched and attenuated, into finite
// samples. Slots 1..6 hold a small valid recording so that PlayAll can start them all.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/openal_device.h"
#include "audio/sound_bank.h"
#include "fuzz_support.h"
#include "wav_writer.h"

namespace {

// 16-bit mono PCM WAV of a short saw wave.
std::string SmallWav() {
  std::vector<int16_t> samples;
  for (int i = 0; i < 441; ++i) samples.push_back(static_cast<int16_t>((i % 50) * 600 - 15000));
  return vornak::wav::Pcm16Recording(samples, 22050);
}

struct World {
  vornak::fuzz::CountingHost host;
  vornak::OpenAlLoopbackDevice* device = nullptr;
  vornak::SoundBank bank;
  std::string path = vornak::fuzz::ScratchFolder() + "/recording.wav";

  World()
      : bank(host, [this]() -> std::unique_ptr<vornak::AudioDevice> {
          auto opened = vornak::OpenAlLoopbackDevice::Open(48000);
          device = opened.get();
          return opened;
        }) {
    bank.InitSoundBank();
    const std::string filler = vornak::fuzz::ScratchFolder() + "/filler.wav";
    vornak::fuzz::WriteScratch(filler, SmallWav());
    for (int16_t slot = 1; slot < 7; ++slot) bank.LoadSlot(filler, slot);
    VORNAK_FUZZ_CHECK(host.messages == 0);
  }
};

// libsndfile is not instrumented, so libFuzzer cannot steer through its header parsing.
// An input whose first byte is below 0x10 is therefore taken as a header description
// (format, channels, sample rate) and raw sample data, written as a well-formed WAV file:
// that reaches every sample value and format through the mixer. Any other input is the
// file itself.
std::string FileBytes(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] >= 0x10) return std::string(reinterpret_cast<const char*>(data), size);
  vornak::fuzz::ByteTaker take(data + 1, size - 1);
  struct Format {
    uint16_t tag, bits;
  };
  static constexpr Format kFormats[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}, {6, 8}, {7, 8}};
  const Format format = kFormats[take.Byte() % 8];
  const uint16_t channels = static_cast<uint16_t>(take.Byte() % 4);
  const uint32_t rate = static_cast<uint16_t>(take.Int16()) | (static_cast<uint32_t>(take.Byte()) << 16);
  const std::string_view body = take.Rest();
  const vornak::wav::Format fmt{.format_tag = format.tag, .channels = channels, .sample_rate = rate,
                                .bits_per_sample = format.bits};
  return vornak::wav::Riff({vornak::wav::FmtChunk(fmt), vornak::wav::DataChunk(std::string(body))});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  static World* world = new World;
  World& w = *world;
  fuzz::WriteScratch(w.path, FileBytes(data, size));

  w.host.messages = 0;
  w.bank.LoadSlot(w.path, 0);
  if (!w.bank.SlotLoaded(0)) {
    VORNAK_FUZZ_CHECK(w.host.messages == 1 && w.host.last_message == "Could not load sound.");
    return 0;
  }
  VORNAK_FUZZ_CHECK(w.host.messages == 0);
  w.bank.PlayAll(true);
  VORNAK_FUZZ_CHECK(w.host.messages == 0);
  // The previews' extremes: the lowest and highest pitch, silence and full level.
  std::vector<float> out(2 * 256);
  const int32_t frequencies[] = {2000, 88200};
  const int32_t volumes[] = {0, -2500, kSilentVolume};
  for (const int32_t hz : frequencies)
    for (const int32_t mb : volumes) {
      w.bank.SetSlotFrequency(0, hz);
      w.bank.SetSlotVolume(0, mb);
      w.device->Render(out.data(), 256);
      for (const float s : out) VORNAK_FUZZ_CHECK(std::isfinite(s));
    }
  w.bank.StopAll();
  return 0;
}
