// What the Editor's RPM map costs: building it (one mixing pass per column, on and off
// throttle) at the width it is drawn and at twice that (a 2x screen); the needle and
// meters per preview pass in the real window (thread CPU of the window thread, which
// paints), for a pass that moves them and one that changes nothing, and what that makes
// at the passes per second a preview gives; and, end to end, the slider preview moved
// every 50 ms with the map shown against the same with the map hidden (process CPU).
// The real editor window (offscreen), the real sound bank on OpenAL Soft's default
// device (ALSOFT_DRIVERS=null unless set).
// Run: build/bench/bench_rpm_map [SECONDS=5] [RUNS=3]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "bench_support.h"
#include "editor/rpm_map.h"
#include "gui/editor_window.h"
#include "gui/loader_window.h"
#include "gui/qt_host.h"
#include "gui/rpm_map_widget.h"
#include "input/pedal_input.h"
#include "loader/loader.h"
#include "loader/profile.h"
#include "platform/failure.h"

using namespace vornak;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Message boxes would wait for a user: they go to stderr.
class BenchHost : public QtHost {
 public:
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  QApplication app(argc, argv);

  const std::string root =
      (std::filesystem::temp_directory_path() / ("bench_rpm_map_" + std::to_string(getpid()))).string();
  BenchHost host;
  const std::string& g = root;
  const SoundParamTable params = bench::WriteToneChassis(g);

  Loader loader(g, host);
  LoaderWindow main_window(loader, host);
  main_window.FormLoad();
  SoundBank bank(host, []() -> std::unique_ptr<AudioDevice> {
    try {
      return OpenDefaultOpenAlDevice();
    } catch (const Failure& failure) {
      std::fprintf(stderr, "no default device (%s): using the loopback device\n", failure.what());
      return OpenAlLoopbackDevice::Open();
    }
  });
  SdlControllers controllers;
  PedalInput pedal(host, controllers);
  EditorState state;
  PedalPlayState pedal_play;
  EditorWindow editor(state, pedal_play, bank, pedal, host, main_window);
  editor.Core().Open(EditedCar{loader.SimFolder(), loader.Sel}, loader.Chassis);
  editor.ShowEditor();
  if (!editor.IsOpen()) return 1;
  QApplication::processEvents();
  auto* map = editor.findChild<RpmMapWidget*>("RpmMap");
  auto* slider_play = editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* stop_play = editor.findChild<QPushButton*>("CmdStopPlay");
  auto* scroll = editor.findChild<QScrollBar*>("HScroll1");
  if (!map || !slider_play || !stop_play || !scroll) return 1;

  // Building the map.
  const int columns = map->Columns();
  auto build_ms = [&](int n) {
    std::vector<double> ms;
    for (int r = 0; r < std::max(runs, 7); ++r) {
      const double t0 = Now();
      const RpmMap built = BuildRpmMap(params, BuiltInCrossfadeTable(), {true, true, true, true, true, true, true},
                                       PreviewRange(params, kSliderFloor), n);
      ms.push_back(1000 * (Now() - t0));
      if (built.Columns() != n) std::fprintf(stderr, "short map\n");
    }
    return Median(ms);
  };
  const double build_1x = build_ms(columns);
  const double build_2x = build_ms(2 * columns);

  // Needle and meters per pass: what a pass hands the view, then the window's events
  // (the repaint of what changed), on the window thread's clock.
  constexpr int kPasses = 2000;
  auto pass_us = [&](bool moving) {
    std::vector<double> us;
    for (int r = 0; r < runs; ++r) {
      map->ClearSent();
      QApplication::processEvents();
      const double t0 = ThreadCpuSeconds();
      for (int i = 0; i < kPasses; ++i) {
        // A sweep up and down 1000..8900 by 100 rpm a pass: every pass moves the
        // needle and the meters of the heard slots.
        const int phase = moving ? i % 158 : 0;
        const auto rpm = static_cast<int16_t>(1000 + 100 * (phase < 79 ? phase : 158 - phase));
        MixerInputs in = SliderPassInputs(rpm, kOnThrottle, {true, true, true, true, true, true, true});
        const MixSettings mix = Mix(params, BuiltInCrossfadeTable(), in);
        PassSent sent{};
        for (int s = 0; s < kSlotCount; ++s) {
          const SlotSetting& set = mix.by_slot[s];
          if (set.kind == SlotSetting::Kind::LeaveAlone) continue;
          sent[s] = {set.pitched, set.frequency, true, set.volume};
        }
        editor.ShowSent(rpm, sent);
        QApplication::processEvents();
      }
      us.push_back(1e6 * (ThreadCpuSeconds() - t0) / kPasses);
    }
    map->ClearSent();
    return Median(us);
  };
  const int paints0 = map->PaintCount();
  const double moved_us = pass_us(true);
  const int paints_moved = map->PaintCount() - paints0;
  const double still_us = pass_us(false);

  // End to end: the slider preview, moved every 50 ms, with the map shown and hidden.
  auto preview_cpu = [&](bool map_shown) {
    map->setVisible(map_shown);
    QApplication::processEvents();
    QTimer mover;
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] {
      const int span = scroll->maximum() - scroll->minimum();
      const int phase = step++ % 40;
      scroll->setValue(scroll->minimum() + span * (phase < 20 ? phase : 40 - phase) / 20);
    });
    mover.start(50);
    QTimer::singleShot(static_cast<int>(seconds * 1000), stop_play, [&] { stop_play->click(); });
    const double wall0 = Now();
    const double cpu0 = ProcessCpuSeconds();
    slider_play->click();  // returns when Stop Play has ended the loop
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = Now() - wall0;
    mover.stop();
    return 100 * cpu / wall;
  };
  std::vector<double> shown, hidden;
  for (int r = 0; r < runs; ++r) {
    hidden.push_back(preview_cpu(false));
    shown.push_back(preview_cpu(true));
  }
  map->setVisible(true);

  // A still slider or pedal: the pass changes nothing. A moving one: the tachometer
  // changes with it, at most once a pass.
  const double slider_moved_rate = 20;    // passes that move, a second: the slider moved every 50 ms
  const double pedal_rate = 1000.0 / 30;  // the pedal preview's tick, the speed moving every tick
  const double drag_rate = 125;           // a fast drag: one pass per mouse move
  std::printf("RPM map, %d columns drawn (%dx%d window), median of %d runs\n", columns, editor.width(), editor.height(),
              runs);
  std::printf("  build at %d columns: %.3f ms; at %d columns: %.3f ms\n", columns, build_1x, 2 * columns, build_2x);
  std::printf("  needle and meters, a pass that moves them: %.1f us (%d paints for %d passes); a still pass: %.2f us\n",
              moved_us, paints_moved, kPasses * runs, still_us);
  std::printf("  => %.3f %% of a core at %.0f moving passes/s, %.3f %% at %.0f, %.3f %% at %.0f\n",
              moved_us * slider_moved_rate / 1e4, slider_moved_rate, moved_us * pedal_rate / 1e4, pedal_rate,
              moved_us * drag_rate / 1e4, drag_rate);
  std::printf("  slider preview moved every 50 ms: %.2f %% with the map, %.2f %% without (process CPU)\n",
              Median(shown), Median(hidden));
  // Machine-readable lines for scripts/bench.sh: measure, value, unit, reference, its value, runs.
  std::printf("BENCH\tRPM map build, %d columns\t%.3f\tms\tone frame at 60 Hz\t16.7\t%d\n", columns, build_1x,
              std::max(runs, 7));
  std::printf("BENCH\tRPM map build, %d columns (2x screen)\t%.3f\tms\tone frame at 60 Hz\t16.7\t%d\n", 2 * columns,
              build_2x, std::max(runs, 7));
  std::printf("BENCH\tneedle and meters, a pass that moves them\t%.1f\tus\ta still pass\t%.2f\t%d\n", moved_us,
              still_us, runs);
  std::printf("BENCH\tneedle and meters at the pedal preview's tick, moving\t%.3f\t%% of a core\tthe aim\t0.50\t%d\n",
              moved_us * pedal_rate / 1e4, runs);
  std::printf("BENCH\tneedle and meters at %.0f moving passes/s (fast drag)\t%.3f\t%% of a core\tthe aim\t0.50\t%d\n",
              drag_rate, moved_us * drag_rate / 1e4, runs);
  std::printf("BENCH\tslider preview moved every 50 ms, map shown\t%.2f\t%% of a core\tmap hidden\t%.2f\t%d\n",
              Median(shown), Median(hidden), runs);
  std::filesystem::remove_all(root);
  return 0;
}
