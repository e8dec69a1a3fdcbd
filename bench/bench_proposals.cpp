// The proposals for a car (its bands and levels from its recordings): the seven
// recordings read and measured (engine speed and loudness), then the band and level
// proposals, beside the plain read of the same seven files. For a car of 10 s recordings
// at 44.1 kHz and for a demo car (2 s at 22.05 kHz).
// Run: build/bench/bench_proposals
#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/wav_reader.h"
#include "backends/recording_facts_file.h"
#include "bench_support.h"
#include "editor/proposals.h"
#include "engine_synth.h"
#include "wav_writer.h"

using namespace vornak;

namespace {

// Times the proposal work at three depths on the same files: reading alone, reading plus analysis
// plus proposals, and proposals alone. The entry point synthesizes one WAV per slot into a scratch
// folder, passes the paths to the measuring function, then does the same with a shorter set. The
// files must exist before each measurement, since they are opened by path in every run, and the
// folder goes only after the last one. Results leave as tab-separated BENCH lines.
constexpr int kRuns = 9;
constexpr double kAimMs = 100;

void Measure(const char* car, const std::array<std::string, kSlotCount>& paths, int cylinders) {
  const SoundParamTable today = test::KnownCarGuessedGrid();
  const double read_ms = bench::MedianMs(kRuns, [&] {
    // The limit works out to 2147483647 / 8 = 268435455 with a 4-byte float. The samples are
    // dropped, so this is the cost of reading alone.
    for (const std::string& path : paths) (void)ReadWavFile(path, INT_MAX / (2 * sizeof(float)));
  });
  // Declared outside the timed block so that the last run's results are still there for the
  // proposals-only timing below.
  std::array<RecordingFacts, kSlotCount> facts;
  const double whole_ms = bench::MedianMs(kRuns, [&] {
    std::array<EngineSpeed, kSlotCount> speeds;
    std::array<std::optional<double>, kSlotCount> lufs;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      facts[slot] = AnalyseRecordingFile(paths[slot], cylinders);
      speeds[slot] = facts[slot].speed;
      lufs[slot] = facts[slot].lufs;
    }
    // The levels are worked out from the proposed bands, not from today's, so this call has to
    // come first.
    const BandProposal bands = ProposeBands(today, speeds);
    (void)ProposeLevels(bands.values, lufs);
  });
  std::array<EngineSpeed, kSlotCount> speeds;
  std::array<std::optional<double>, kSlotCount> lufs;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    speeds[slot] = facts[slot].speed;
    lufs[slot] = facts[slot].lufs;
  }
  // One pass is short for a millisecond figure, so each run times 1000 and the median is divided
  // by 1000. A 5 ms run gives 0.005 ms a pass, printed as 5.00 us.
  constexpr int kPureRepeats = 1000;
  const double pure_ms = bench::MedianMs(kRuns, [&] {
                           for (int i = 0; i < kPureRepeats; ++i) {
                             const BandProposal bands = ProposeBands(today, speeds);
                             (void)ProposeLevels(bands.values, lufs);
                           }
                         }) /
                         kPureRepeats;
  std::printf("BENCH\tproposals for a car, recordings read and measured (%s)\t%.1f\tms\taim\t%.0f\t%d\n", car, whole_ms,
              kAimMs, kRuns);
  std::printf("BENCH\tplain read of the car's seven recordings (%s)\t%.1f\tms\tproposals\t%.1f\t%d\n", car, read_ms,
              whole_ms, kRuns);
  std::printf("BENCH\tband and level proposals alone, speeds and loudness known (%s)\t%.2f\tus\taim (ms)\t%.0f\t%d\n",
              car, pure_ms * 1000, kAimMs, kRuns);
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornak-bench-proposals";
  std::filesystem::create_directories(dir);
  const std::array<double, kSlotCount> rpm = {2500, 4500, 7000, 3000, 6500, 5000, 9000};
  std::array<std::string, kSlotCount> ten_seconds;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    test::EngineSynth synth;
    synth.rpm = rpm[slot];
    synth.rate = 44100;
    synth.seconds = 10;
    synth.noise_db = 20;
    // Seeds 1 to 7 here and 11 to 17 in the short set, so no two recordings share one.
    synth.seed = static_cast<uint32_t>(slot + 1);
    const std::vector<float> x = synth.Samples();
    ten_seconds[slot] = (dir / ("engine" + std::to_string(slot) + ".wav")).string();
    // The rate given here must equal synth.rate, or the file would state a different pitch from
    // the one synthesized.
    wav::Save(ten_seconds[slot],
              wav::Recording(wav::Encoding::Pcm16, 1, 44100, std::vector<double>(x.begin(), x.end())));
  }
  Measure("7 x 10 s at 44.1 kHz", ten_seconds, 4);
  std::array<std::string, kSlotCount> two_seconds;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    test::EngineSynth synth;
    synth.rpm = rpm[slot];
    synth.rate = 22050;
    synth.seconds = 2;
    synth.seed = static_cast<uint32_t>(slot + 11);
    const std::vector<float> x = synth.Samples();
    two_seconds[slot] = (dir / ("short" + std::to_string(slot) + ".wav")).string();
    wav::Save(two_seconds[slot],
              wav::Recording(wav::Encoding::Pcm16, 1, 22050, std::vector<double>(x.begin(), x.end())));
  }
  Measure("7 x 2 s at 22.05 kHz, as a demo car", two_seconds, 4);
  std::filesystem::remove_all(dir);
  return 0;
}
