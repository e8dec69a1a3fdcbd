// A large sound set through export and import, beside zip and unzip of the same files:
// the time (median of several runs) and each run's peak memory, with the bound an import
// and an export aim for, the largest recording plus 64 MB.
// Usage: bench_sound_set [runs] [MB per recording]   (needs vornak and vornak_make_demo
// beside bench/, and zip and unzip)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;
using namespace vornak;

namespace {

struct Run {
  double ms = 0;
  long peak_kb = 0;
};

// `command` through /usr/bin/time: its wall time and its peak resident memory.
Run Timed(const std::string& command, const std::string& scratch) {
  const std::string report = scratch + "/time.txt";
  const std::string full = "/usr/bin/time -f '%e %M' -o '" + report + "' sh -c '" + command + "' >/dev/null";
  if (std::system(full.c_str()) != 0) {
    std::fprintf(stderr, "bench_sound_set: failed: %s\n", command.c_str());
    std::exit(1);
  }
  Run run;
  double seconds = 0;
  FILE* in = std::fopen(report.c_str(), "r");
  if (!in || std::fscanf(in, "%lf %ld", &seconds, &run.peak_kb) != 2) std::exit(1);
  std::fclose(in);
  run.ms = seconds * 1000;
  return run;
}

// The median time and the highest peak of `runs` runs.
Run Median(int runs, const std::function<Run(int)>& one) {
  std::vector<double> ms;
  Run result;
  for (int i = 0; i < runs; ++i) {
    const Run run = one(i);
    ms.push_back(run.ms);
    result.peak_kb = std::max(result.peak_kb, run.peak_kb);
  }
  std::sort(ms.begin(), ms.end());
  result.ms = ms[ms.size() / 2];
  return result;
}

// A 16-bit stereo WAV of `bytes` data bytes: a sweep with noise, as little compressible
// as a recording.
void WriteBigWav(const std::string& path, size_t bytes, unsigned seed) {
  std::string wav(44 + bytes, '\0');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<char>(v >> (8 * i));
  };
  wav.replace(0, 4, "RIFF");
  put32(4, static_cast<uint32_t>(36 + bytes));
  wav.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put32(20, 1 | (2 << 16));
  put32(24, 44100);
  put32(28, 44100 * 4);
  put32(32, 4 | (16 << 16));
  wav.replace(36, 4, "data");
  put32(40, static_cast<uint32_t>(bytes));
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    x = x * 1664525u + 1013904223u;
    const int sample = static_cast<int>(8000 * std::sin(static_cast<double>(i) * 1e-4)) + static_cast<int>(x >> 26);
    wav[i] = static_cast<char>(sample & 0xFF);
    wav[i + 1] = static_cast<char>((sample >> 8) & 0xFF);
  }
  WriteFileAtomically(path, wav);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const size_t mb = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 63;
  const std::string build = ExecutableFolder() + "/..";
  const std::string vornak = build + "/vornak", make_demo = build + "/vornak_make_demo";
  if (!fs::exists(vornak) || !fs::exists(make_demo) || std::system("command -v zip unzip >/dev/null") != 0) {
    std::fprintf(stderr, "bench_sound_set: needs %s, %s, zip and unzip\n", vornak.c_str(), make_demo.c_str());
    return 1;
  }
  const std::string scratch = (fs::temp_directory_path() / ("vornak-bench-set-" + std::to_string(getpid()))).string();
  fs::create_directories(scratch);
  const std::string sim = scratch + "/sim";
  if (std::system(("'" + make_demo + "' '" + sim + "' >/dev/null").c_str()) != 0) return 1;

  // Mod 0, car 0 with seven recordings of `mb` MB each.
  const ChassisSetting setting = ParseProfile(ReadFileBytes(ProfilePath(sim, 0, 0)));
  std::vector<std::string> files;
  uint64_t total = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string path = ChassisSoundDir(sim, 0, 0) + setting.SoundFileNames[slot];
    if (std::find(files.begin(), files.end(), path) != files.end()) continue;
    WriteBigWav(path, (mb << 20) - 44 - slot * 4096, static_cast<unsigned>(slot));
    files.push_back(path);
    total += OpenableFileSize(path);
  }
  std::string file_list = "'" + ProfilePath(sim, 0, 0) + "'";
  for (const auto& f : files) file_list += " '" + f + "'";
  const long bound_kb = static_cast<long>((mb << 20) / 1024 + 64 * 1024);
  std::printf("set: %zu recordings, %.1f MB in all, largest %zu MB; memory bound %ld KB\n", files.size(),
              static_cast<double>(total) / (1 << 20), mb, bound_kb);
  const std::string zip = scratch + "/set.zip";
  const std::string in = " --sim-folder '" + sim + "'";

  const Run exported = Median(runs, [&](int) {
    return Timed("\"" + vornak + "\" export --mod 0 --car 0 --out \"" + zip + "\"" + in, scratch);
  });
  const Run zipped = Median(runs, [&](int) {
    fs::remove(scratch + "/ref.zip");
    return Timed("zip -q -0 -j \"" + scratch + "/ref.zip\" " + file_list, scratch);
  });
  const Run deflated = Median(runs, [&](int) {
    fs::remove(scratch + "/ref.zip");
    return Timed("zip -q -j \"" + scratch + "/ref.zip\" " + file_list, scratch);
  });
  // Each import goes to another car of mod 0, so each writes the whole set.
  const Run imported = Median(runs, [&](int i) {
    return Timed("\"" + vornak + "\" import \"" + zip + "\" --mod 0 --car " + std::to_string(1 + i) + in, scratch);
  });
  const Run dry = Median(runs, [&](int i) {
    return Timed("\"" + vornak + "\" import \"" + zip + "\" --dry-run --mod 1 --car " + std::to_string(i) + in,
                 scratch);
  });
  const Run unzipped = Median(runs, [&](int i) {
    const std::string out = scratch + "/unzipped" + std::to_string(i);
    return Timed("unzip -q -o \"" + zip + "\" -d \"" + out + "\"", scratch);
  });

  const auto row = [&](const char* what, const Run& ours, const char* ref_name, const Run& ref) {
    std::printf("BENCH\t%s, time\t%.0f\tms\t%s\t%.0f\t%d\n", what, ours.ms, ref_name, ref.ms, runs);
    std::printf("BENCH\t%s, peak memory\t%ld\tKB\t%s; bound %ld KB\t%ld\t%d\n", what, ours.peak_kb, ref_name, bound_kb,
                ref.peak_kb, runs);
  };
  char what[160];
  std::snprintf(what, sizeof what, "export of a %.0f MB set", static_cast<double>(total) / (1 << 20));
  row(what, exported, "zip -0 (stored)", zipped);
  std::printf("BENCH\t%s, time\t%.0f\tms\tzip (deflate)\t%.0f\t%d\n", what, exported.ms, deflated.ms, runs);
  std::snprintf(what, sizeof what, "import of a %.0f MB set", static_cast<double>(total) / (1 << 20));
  row(what, imported, "unzip", unzipped);
  std::snprintf(what, sizeof what, "import --dry-run of a %.0f MB set", static_cast<double>(total) / (1 << 20));
  row(what, dry, "unzip", unzipped);
  fs::remove_all(scratch);
  return 0;
}
