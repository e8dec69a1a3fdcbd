// Start-up to the Loader shown on the demo folder against a bare Qt window, `vornak
// --version` against a program that only prints, and the
// `vornak install` process against cp, each as fresh processes (offscreen), with
// their peak memory. Every figure is the median of several runs; nothing is asserted.
//
// Usage: bench_startup [runs]   (needs vornak and vornak_make_demo beside bench/)
// The child modes (--child-loader DIR, --child-bare) are this program re-run by itself:
// the Loader child runs the desktop program's own start-up, so it loads the same
// libraries and reads the same files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "gui/loader_window.h"

extern char** environ;

namespace vornak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tells the parent, on stdout, that the window has painted once, and ends at once.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
      _exit(0);
    }
    return false;
  }
};

int ChildBare(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(400, 300);
  FirstPaint first;
  window.installEventFilter(&first);
  window.show();
  return QApplication::exec();
}

// The desktop program's own start-up, watched for the Loader's first paint.
int ChildLoader(int argc, char** argv, const std::string& folder) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  FirstPaint first;
  return RunDesktop(folder, [&first](LoaderWindow& main_window) { main_window.installEventFilter(&first); });
}

struct Run {
  double ms = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Starts `args`, waits for the line "shown" on its stdout when `until_shown` (else for
// its end), and returns the wall time from just before the start and its peak memory.
Run Spawn(const std::vector<std::string>& args, bool until_shown) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Run run;
  if (rc != 0) {
    close(out[0]);
    return run;
  }
  std::string seen;
  char buffer[4096];
  bool shown = false;
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<size_t>(n));
    if (until_shown && seen.find("shown\n") != std::string::npos) {
      shown = true;
      break;
    }
  }
  const auto t1 = Clock::now();
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto t2 = Clock::now();
  run.ms = std::chrono::duration<double, std::milli>((until_shown ? t1 : t2) - t0).count();
  run.peak_mb = usage.ru_maxrss / 1024.0;
  run.ok = until_shown ? shown : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series {
  std::vector<double> ms, mb;
  void Add(const Run& r) {
    ms.push_back(r.ms);
    mb.push_back(r.peak_mb);
  }
};

void Line(const char* measure, double value, const char* unit, const char* reference, double ref_value, int runs) {
  std::printf("BENCH\t%s\t%.2f\t%s\t%s\t%.2f\t%d\n", measure, value, unit, reference, ref_value, runs);
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

}  // namespace
}  // namespace vornak

int main(int argc, char** argv) {
  using namespace vornak;
  if (argc >= 2 && std::string(argv[1]) == "--child-bare") return ChildBare(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "--child-loader") return ChildLoader(argc, argv, argv[2]);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path build = self.parent_path().parent_path();
  const fs::path vornak_exe = build / "vornak", make_demo = build / "vornak_make_demo";
  if (!fs::exists(vornak_exe) || !fs::exists(make_demo)) {
    std::fprintf(stderr, "bench_startup: build vornak and vornak_make_demo first (%s)\n", build.c_str());
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / ("vornak-bench-startup-" + std::to_string(getpid()));
  const std::string demo = (root / "demo").string();
  fs::create_directories(root);
  if (std::system((Quote(make_demo.string()) + " " + Quote(demo) + " >/dev/null").c_str()) != 0) return 1;

  // Interleaved so that a slow moment of the machine hits both sides alike.
  Series loader, bare;
  for (int r = 0; r < runs; ++r) {
    const Run a = Spawn({self.string(), "--child-bare"}, true);
    const Run b = Spawn({self.string(), "--child-loader", demo}, true);
    if (!a.ok || !b.ok) {
      std::fprintf(stderr, "bench_startup: a child did not show its window\n");
      return 1;
    }
    bare.Add(a);
    loader.Add(b);
  }

  // The command line's start-up: `vornak --version` against a program that only prints.
  const fs::path print_only = self.parent_path() / "print_only";
  Series version, print;
  for (int r = 0; r < runs * 5; ++r) {
    const Run a = Spawn({vornak_exe.string(), "--version"}, false);
    const Run b = Spawn({print_only.string()}, false);
    if (!a.ok || !b.ok) {
      std::fprintf(stderr, "bench_startup: vornak --version or its reference failed\n");
      return 1;
    }
    version.Add(a);
    print.Add(b);
  }

  // Installs of cars 1 and 2 of mod 0 in turn, so each replaces all nine files and backs
  // them up, against sh + cp of the same nine files plus a copy of each replaced file (what
  // the backup stores): the seven recordings to snd0..6.wav, the profile and the options
  // file over copies.
  const std::string& g = demo;
  const auto chassis_recordings = [&](int car) {
    std::vector<std::string> recordings;
    for (const auto& entry : fs::directory_iterator(ChassisSoundDir(g, 0, car)))
      if (entry.path().extension() == ".wav") recordings.push_back(entry.path().string());
    std::sort(recordings.begin(), recordings.end());
    return recordings;
  };
  const auto cp_reference = [&](int car) {
    const std::vector<std::string> recordings = chassis_recordings(car);
    const std::string backup = (root / "backup").string();
    std::string cp = "set -e; mkdir -p " + Quote(backup);
    for (size_t i = 0; i < recordings.size() && i < 7; ++i) {
      const std::string target = InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav";
      cp += "; cp " + Quote(target) + " " + Quote(backup + "/snd" + std::to_string(i) + ".wav");
      cp += "; cp " + Quote(recordings[i]) + " " + Quote(target);
    }
    for (const std::string& file : {ProfilePath(g, 0, car), OptionsFilePath(g, 0)}) {
      cp += "; cp " + Quote(file) + " " + Quote(backup + "/" + fs::path(file).filename().string());
      cp += "; cp " + Quote(file) + " " + Quote(file + ".copy");
    }
    return cp;
  };
  Series install, copy;
  for (int r = 0; r < runs; ++r) {
    const std::string car = std::to_string(1 + r % 2);
    const Run a = Spawn({vornak_exe.string(), "install", "--mod", "0", "--car", car, "--sim-folder", demo}, false);
    const Run b = Spawn({"/bin/sh", "-c", cp_reference(1 + r % 2)}, false);
    if (!a.ok || !b.ok) {
      std::fprintf(stderr, "bench_startup: the install or the cp reference failed\n");
      return 1;
    }
    install.Add(a);
    copy.Add(b);
  }
  std::error_code ec;
  fs::remove_all(root, ec);

  std::printf("start-up, fresh processes on the offscreen platform (median of %d)\n", runs);
  std::printf("  to the Loader's first paint, demo folder   %8.1f ms   peak %6.1f MB\n", Median(loader.ms),
              Median(loader.mb));
  std::printf("  to a bare QWidget's first paint (reference)%8.1f ms   peak %6.1f MB\n", Median(bare.ms),
              Median(bare.mb));
  std::printf("command line start-up, whole process (median of %d)\n", runs * 5);
  std::printf("  vornak --version                           %8.2f ms   peak %6.1f MB\n", Median(version.ms),
              Median(version.mb));
  std::printf("  a C++ program that only prints (reference) %8.2f ms   peak %6.1f MB\n", Median(print.ms),
              Median(print.mb));
  std::printf("install of mod 0, cars 1 and 2 in turn on the demo folder, whole process (median of %d)\n", runs);
  std::printf("  vornak install (atomic, flushed, backed up)%8.1f ms   peak %6.1f MB\n", Median(install.ms),
              Median(install.mb));
  std::printf("  sh + cp of the nine files and the backup's (reference) %8.1f ms   peak %6.1f MB\n",
              Median(copy.ms), Median(copy.mb));
  Line("start-up to the Loader shown (demo folder)", Median(loader.ms), "ms", "bare Qt window shown", Median(bare.ms),
       runs);
  Line("peak memory, start-up to the Loader", Median(loader.mb), "MB", "bare Qt window", Median(bare.mb), runs);
  Line("vornak --version process (aim: within 3 ms)", Median(version.ms), "ms", "C++ program that only prints",
       Median(print.ms), runs * 5);
  Line("vornak install process (aim: within 1.3x)", Median(install.ms), "ms", "sh + cp of 9 files + backup's",
       Median(copy.ms), runs);
  Line("peak memory, vornak install", Median(install.mb), "MB", "sh + cp", Median(copy.mb), runs);
  return 0;
}
