// An arbitrary file read as a recording (libsndfile reads it from memory, as it reads a
// user's file): reading must fail with a Failure or give one or two channels, a rate
// and at most the allowed frames of samples within the damage level. One readable input
// in kBankShare also goes into the sound bank over OpenAL Soft's loopback device
// (through a scratch file, as a user's file is loaded) and must play, pitched and
// attenuated, into finite samples. Slots 1..6 hold a small valid recording so that
// PlayAll can start them all.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/recording_check.h"
#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "backends/wav_reader.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "wav_writer.h"

#include <sndfile.h>

namespace {

// The bank path costs a file write and a mix; the in-memory read already covers the
// decoding, so only a share of the readable inputs takes it.
constexpr uint32_t kBankShare = 16;
// Far more than any input of -max_len holds, far less than the bank's own limit, so
// that a header claiming a huge length is read to its end.
constexpr size_t kMaxFrames = 1 << 20;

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
  const vornak::wav::Format fmt{
      .format_tag = format.tag, .channels = channels, .sample_rate = rate, .bits_per_sample = format.bits};
  return vornak::wav::Riff({vornak::wav::FmtChunk(fmt), vornak::wav::DataChunk(std::string(body))});
}

// libsndfile is not instrumented, so each container, encoding and channel count that
// reads is made an edge of its own here: otherwise libFuzzer keeps one readable seed and
// drops the other variants as adding nothing.
// Not optimised, so that the switch keeps one block, so one edge, per case.
[[clang::optnone]] [[gnu::noinline]] void NoteFormat(const vornak::WavData& wav) {
  static volatile int sink;
#define VORNAK_NOTE(value) \
  case value:              \
    sink = value;          \
    break;
  switch (wav.sndfile_format & SF_FORMAT_TYPEMASK) {
    VORNAK_NOTE(SF_FORMAT_WAV)
    VORNAK_NOTE(SF_FORMAT_WAVEX) VORNAK_NOTE(SF_FORMAT_RF64) VORNAK_NOTE(SF_FORMAT_W64) VORNAK_NOTE(SF_FORMAT_AIFF)
        VORNAK_NOTE(SF_FORMAT_AU) VORNAK_NOTE(SF_FORMAT_RAW) default : sink = 0;
  }
  switch (wav.sndfile_format & SF_FORMAT_SUBMASK) {
    VORNAK_NOTE(SF_FORMAT_PCM_S8)
    VORNAK_NOTE(SF_FORMAT_PCM_U8) VORNAK_NOTE(SF_FORMAT_PCM_16) VORNAK_NOTE(SF_FORMAT_PCM_24)
        VORNAK_NOTE(SF_FORMAT_PCM_32) VORNAK_NOTE(SF_FORMAT_FLOAT) VORNAK_NOTE(SF_FORMAT_DOUBLE)
            VORNAK_NOTE(SF_FORMAT_ULAW) VORNAK_NOTE(SF_FORMAT_ALAW) VORNAK_NOTE(SF_FORMAT_IMA_ADPCM)
                VORNAK_NOTE(SF_FORMAT_MS_ADPCM) VORNAK_NOTE(SF_FORMAT_GSM610) VORNAK_NOTE(SF_FORMAT_G721_32)
                    VORNAK_NOTE(SF_FORMAT_G723_24) default : sink = 0;
  }
#undef VORNAK_NOTE
  if (wav.channels == 2) sink = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  const std::string bytes = FileBytes(data, size);
  WavData wav;
  try {
    wav = ReadWavBytes(bytes, kMaxFrames);
  } catch (const Failure&) {
    return 0;
  }
  VORNAK_FUZZ_CHECK(wav.channels == 1 || wav.channels == 2);
  VORNAK_FUZZ_CHECK(wav.sample_rate > 0);
  VORNAK_FUZZ_CHECK(wav.Frames() > 0 && wav.Frames() <= kMaxFrames);
  VORNAK_FUZZ_CHECK(wav.samples.size() == wav.Frames() * static_cast<size_t>(wav.channels));
  for (const float s : wav.samples) VORNAK_FUZZ_CHECK(std::isfinite(s) && std::fabs(s) <= 64.0f);
  for (const std::string& note : wav.notes) VORNAK_FUZZ_CHECK(!note.empty());

  // Read as stored, the same file gives the same frames; what plays of them is the
  // playable read, bit for bit; and the check of them counts every damaged sample and
  // measures only finite figures.
  WavData stored = ReadWavBytes(bytes, kMaxFrames, "in memory", WavSamples::kAsStored);
  VORNAK_FUZZ_CHECK(stored.channels == wav.channels && stored.sample_rate == wav.sample_rate);
  VORNAK_FUZZ_CHECK(stored.samples.size() == wav.samples.size() && stored.notes == wav.notes);
  const RecordingCheck check = CheckRecording(stored.samples, stored.channels, stored.sample_rate);
  const int64_t damaged = SilenceDamagedSamples(stored.samples);
  VORNAK_FUZZ_CHECK(damaged == check.damaged_level_samples + check.not_finite_samples);
  VORNAK_FUZZ_CHECK(std::memcmp(stored.samples.data(), wav.samples.data(), wav.samples.size() * sizeof(float)) == 0);
  VORNAK_FUZZ_CHECK(std::isfinite(check.peak) && std::isfinite(check.dc_offset) && std::isfinite(check.seam_ratio));

  NoteFormat(wav);

  // A cheap hash picks the share, so a given input always takes the same path.
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  if (hash % kBankShare != 0) return 0;

  static World* world = new World;
  World& w = *world;
  fuzz::WriteScratch(w.path, bytes);

  w.host.messages = 0;
  w.bank.LoadSlot(w.path, 0);
  // What read from memory loads from the file.
  VORNAK_FUZZ_CHECK(w.bank.SlotLoaded(0));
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
