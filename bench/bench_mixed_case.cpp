// The Loader's start-up and an install on a demo simulator folder in mixed case (as a
// copy from Windows leaves it) beside the same on the exact-case demo: what resolving
// each name costs where the exact one is missing.
// Run: build/bench/bench_mixed_case [FOLDER]   (FOLDER: where to work; default the temp folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "loader/catalog.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/host.h"

using namespace vornak;
namespace fs = std::filesystem;

namespace {

using bench::QuietHost;

constexpr int kRuns = 15;
// A chassis whose folders the mixed-case demo spells in another case.
constexpr int kMod = 1, kCar = 2;

double MedianMs(const std::function<void()>& run) { return bench::MedianMs(kRuns, run); }

struct Figures {
  double start_up_ms = 0;
  double install_ms = 0;
};

Figures Measure(const std::string& folder) {
  QuietHost host;
  Figures f;
  f.start_up_ms = MedianMs([&] {
    Loader loader(folder, host);
    loader.FormLoad();
  });
  Loader loader(folder, host);
  loader.FormLoad();
  loader.SelectModEntry(kMod);
  loader.SelectCarButton(kCar);
  f.install_ms = MedianMs([&] {
    try {
      InstallLock lock(folder);
      RunInstallSteps(loader);
    } catch (const Failure& failure) {
      std::fprintf(stderr, "install stopped: %s\n", failure.what());
      std::exit(1);
    }
  });
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bool own_root = argc < 2;
  const fs::path root =
      own_root ? fs::temp_directory_path() / ("vornak-bench-mixed-" + std::to_string(::getpid())) : fs::path(argv[1]);
  const fs::path exact = root / "exact", mixed = root / "mixed";
  // The demo generator is built beside the bench folder.
  const std::string generator = ExecutableFolder() + "/../vornak_make_demo";
  if (std::system(("'" + generator + "' '" + exact.string() + "' >/dev/null").c_str()) != 0 ||
      std::system(("'" + generator + "' --mixed-case '" + mixed.string() + "' >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "could not run %s\n", generator.c_str());
    return 1;
  }
  const Figures e = Measure(exact.string());
  const Figures m = Measure(mixed.string());

  std::printf("work folder: %s\n", root.string().c_str());
  std::printf("demo simulator folder, mod %d car %d (median of %d):\n", kMod, kCar, kRuns);
  std::printf("                                          exact case   mixed case\n");
  std::printf("  Loader start-up (FormLoad)              %8.3f ms  %8.3f ms\n", e.start_up_ms, m.start_up_ms);
  std::printf("  install steps (lock, plan, carry out)   %8.3f ms  %8.3f ms\n", e.install_ms, m.install_ms);
  // One machine-readable line per figure for scripts/bench.sh: measure, value, unit, reference, its value, runs.
  std::printf("BENCH\tLoader start-up on the mixed-case demo folder\t%.3f\tms\tthe exact-case demo\t%.3f\t%d\n",
              m.start_up_ms, e.start_up_ms, kRuns);
  std::printf("BENCH\tinstall steps on the mixed-case demo folder\t%.3f\tms\tthe exact-case demo\t%.3f\t%d\n",
              m.install_ms, e.install_ms, kRuns);
  // What root's look for another user's folders and links costs on one of the install's
  // paths (it walks every component), beside the install steps above.
  if (::geteuid() == 0) {
    const std::string sim = exact.string();
    std::vector<std::string> paths = {ProfilePath(sim, kMod, kCar), OptionsFilePath(sim, kMod)};
    for (int slot = 0; slot < kSlotCount; ++slot)
      paths.push_back(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav");
    constexpr int kLoops = 200;
    size_t found = 0;
    const double ms = bench::MedianMs(kRuns, [&] {
      for (int i = 0; i < kLoops; ++i)
        for (const auto& path : paths) found += ForeignEntry(path).size();
    });
    const double us = ms * 1000.0 / (kLoops * static_cast<double>(paths.size()));
    std::printf("  root's walk for others' entries, one path %6.2f us (%zu)\n", us, found);
    std::printf("BENCH\troot's walk for other users' folders and links, one path\t%.2f\tus\tthe install steps, exact "
                "case\t%.0f\t%d\n",
                us, e.install_ms * 1000.0, kRuns);
  }
  if (own_root) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
