// Preparing recordings: the engine speed of a 10 s recording (aim 20 ms), its tuning and
// its loop (aim 50 ms each), beside the plain read of the same file and beside sox doing
// the same resampling; and check --all on the demo folder beside the read of its
// recordings (aim: within 2x). Usage: bench_prepare [runs]   (needs vornak and
// vornak_make_demo beside bench/; sox on the path for its reference)
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/wav_reader.h"
#include "backends/recording_file.h"
#include "backends/recording_prep_file.h"
#include "bench_support.h"
#include "engine_synth.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "wav_writer.h"

namespace fs = std::filesystem;
using namespace vornak;

namespace {

// Single quotes keep spaces and other shell characters in a path literal for std::system. This
// holds only while the text has no single quote of its own.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Prints one tab-separated line in a fixed order: measure, value, unit, reference, its value,
// runs. A tab inside any of the texts would shift the fields after it.
void Figure(const std::string& measure, double value, const char* unit, const std::string& reference,
            double reference_value, int runs) {
  std::printf("BENCH\t%s\t%.2f\t%s\t%s\t%.2f\t%d\n", measure.c_str(), value, unit, reference.c_str(), reference_value,
              runs);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the max turns that, or a negative count, into
  // one run, so a median always has a sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // The link resolves to this program's own binary, so the build folder is found from any working
  // directory: build/bench/bench_prepare, up two levels, is build.
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path build = self.parent_path().parent_path();
  // The process id keeps two benchmarks running at once out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("vornak-bench-prepare-" + std::to_string(getpid()));
  fs::create_directories(root);
  const bool have_sox = std::system("command -v sox >/dev/null 2>&1") == 0;
  // An upper bound on frames passed to each read, far above what is needed here: 10 s at 96000 Hz
  // is 960000 frames, against 268435456.
  constexpr size_t kMaxFrames = 1u << 28;

  for (const int rate : {44100, 96000}) {
    test::EngineSynth synth;
    synth.rpm = 3000;
    synth.cylinders = 4;
    synth.rate = rate;
    synth.seconds = 10;
    synth.noise_db = 20;
    const std::vector<float> x = synth.Samples();
    const std::string path = (root / ("engine" + std::to_string(rate) + ".wav")).string();
    WriteFileAtomically(path, wav::Recording(wav::Encoding::Pcm16, 1, rate, std::vector<double>(x.begin(), x.end())));
    // Whole kHz, then the hundreds digit: 44100 gives 44 and 441 % 10 = 1, so "44.1 kHz"; 96000
    // gives "96.0 kHz".
    const std::string khz = std::to_string(rate / 1000) + "." + std::to_string(rate / 100 % 10) + " kHz";

    const double read = bench::MedianMs(runs, [&] { ReadWavFile(path, kMaxFrames); });
    // Read once more outside the timing, so the estimate and the bare resampling below work on
    // samples already in memory and their figures hold no file access.
    const WavData wav = ReadWavFile(path, kMaxFrames);
    const double estimate =
        bench::MedianMs(runs, [&] { EstimateEngineSpeed(wav.samples, wav.channels, wav.sample_rate, 4); });
    Figure("engine speed of a 10 s recording, " + khz + " (aim 20 ms)", estimate, "ms", "plain read of the file",
           read, runs);

    // Taken from the speed the synth was set to, not from the estimate, so the bare resampling and
    // sox both convert to the same rate.
    const int to_rate = TunedRate(synth.rpm);
    const double resample = bench::MedianMs(runs, [&] { ResampleLoop(wav.samples, 1, rate, to_rate); });
    const std::string tuned = (root / "tuned.wav").string();
    const double tune = bench::MedianMs(runs, [&] { TuneRecordingFile(path, tuned, 4); });
    if (have_sox) {
      // Each sox run also pays for starting a shell and a process, while the tune it stands beside
      // runs inside this program.
      const std::string command = "sox " + Quote(path) + " -r " + std::to_string(to_rate) + " " +
                                  Quote((root / "sox.wav").string()) + " rate -v";
      const double sox = bench::MedianMs(runs, [&] {
        // A failed sox run would end early and pass for a fast one, so it stops the benchmark
        // instead.
        if (std::system(command.c_str()) != 0) std::exit(1);
      });
      Figure("tune of a 10 s recording, file to file, " + khz + " (aim 50 ms)", tune, "ms",
             "sox rate -v, file to file", sox, runs);
    } else {
      Figure("tune of a 10 s recording, file to file, " + khz + " (aim 50 ms)", tune, "ms", "plain read of the file",
             read, runs);
    }
    Figure("resampling alone (libsoxr very high quality), " + khz, resample, "ms", "plain read of the file", read,
           runs);
    const std::string looped = (root / "loop.wav").string();
    const double loop = bench::MedianMs(runs, [&] { LoopRecordingFile(path, looped, 4); });
    Figure("loop of a 10 s recording, file to file, " + khz + " (aim 50 ms)", loop, "ms", "plain read of the file",
           read, runs);
  }

  // check --all on the demo folder, beside reading every recording its profiles name.
  const fs::path vornak_exe = build / "vornak", make_demo = build / "vornak_make_demo";
  // Without both programs the figures above still stand; only the check --all part is left out,
  // with a note on stderr.
  if (fs::exists(vornak_exe) && fs::exists(make_demo)) {
    const std::string demo = (root / "demo").string();
    if (std::system((Quote(make_demo.string()) + " " + Quote(demo) + " >/dev/null").c_str()) != 0) return 1;
    std::vector<std::string> recordings;
    for (int mod = 0; mod < kModCount; ++mod)
      for (int car = 0; car < CarCount(mod); ++car) {
        const std::string profile = SpelledOnDisk(ProfilePath(demo, mod, car));
        if (!FileExists(profile)) continue;
        const ChassisSetting setting = ParseProfile(ReadFileBytes(profile));
        // One entry per slot, not per distinct file: a recording named by two slots is listed,
        // read and counted twice.
        for (int slot = 0; slot < kSlotCount; ++slot)
          recordings.push_back(SpelledOnDisk(ChassisSoundDir(demo, mod, car) + setting.SoundFileNames[slot]));
      }
    const double read = bench::MedianMs(runs, [&] {
      for (const std::string& path : recordings) ReadWavFile(path, kMaxFrames);
    });
    const std::string command = Quote(vornak_exe.string()) + " check --all --sim-folder " + Quote(demo) + " >/dev/null";
    const double all = bench::MedianMs(runs, [&] {
      // Only -1, when no child process could be started, stops the run. A non-zero exit status
      // from the check is accepted, and its time counts.
      if (std::system(command.c_str()) == -1) std::exit(1);
    });
    // The same list checked inside this process, one file after another, without the program's
    // start-up. Subtracting the next figure from this one shows roughly what the engine speed
    // adds.
    const double checked = bench::MedianMs(runs, [&] {
      for (const std::string& path : recordings) CheckRecordingAndSpeed(path, 4);
    });
    const double without_speed = bench::MedianMs(runs, [&] {
      for (const std::string& path : recordings) CheckRecordingFile(path);
    });
    const std::string n = std::to_string(recordings.size()) + " recordings";
    Figure("check --all on the demo folder, the program (" + n + ", aim 2x the read)", all, "ms",
           "read of its recordings", read, runs);
    Figure("check and engine speed of its recordings, one thread (" + n + ")", checked, "ms",
           "read of its recordings", read, runs);
    Figure("check of its recordings without the engine speed, one thread (" + n + ")", without_speed, "ms",
           "read of its recordings", read, runs);
  } else {
    std::fprintf(stderr, "bench_prepare: no vornak or vornak_make_demo in %s: check --all not measured\n",
                 build.c_str());
  }
  fs::remove_all(root);
  return 0;
}
