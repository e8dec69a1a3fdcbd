// What an A/B switch costs beside one mixing pass of the slider preview (the slider
// moving, so that every pass sends new values): a pass with one setting (seven buffers), a pass with a comparison under
// way (both settings mixed, fourteen buffers), and the switch itself while Slider Play runs (the grid refilled and the
// 30 ms crossfade laid out). On both devices the mixer draws the crossfade as it mixes, so the switch returns at once;
// on OpenAL Soft's real device (the null output unless ALSOFT_DRIVERS says otherwise) the switch may wait for the
// feeding thread's block under way (under 0.1 ms). The real editor window (offscreen) and the real sound bank.
// Run: build/bench/bench_ab [RUNS=101]
#include <time.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "bench_support.h"
#include "gui/qt_host.h"
#include "platform/failure.h"

using namespace vornak;

namespace {

// The desktop host without message boxes; runs the benchmark from the preview's first
// pump, as a user's key would arrive.
class BenchHost : public QtHost {
 public:
  // Run one at each pump, in order: the preview's pass comes between two.
  std::vector<std::function<void()>> on_pump;
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    if (text.rfind("No pedals", 0) != 0) std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  void PumpEvents() override { Pump(); }
  void PumpPendingEvents() override { Pump(); }

 private:
  void Pump() {
    if (!on_pump.empty()) {
      auto run = std::move(on_pump.front());
      on_pump.erase(on_pump.begin());
      run();
    }
    QtHost::PumpPendingEvents();
  }
};

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Figures {
  double pass_us = 0;        // one setting
  double pass_ab_us = 0;     // with a comparison under way
  double switch_us = 0;      // wall time of a switch
  double switch_cpu_us = 0;  // its CPU time on the window thread
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Figures Measure(bool loopback, int runs) {
  BenchHost host;
  const std::string root = (std::filesystem::temp_directory_path() /
                            ("bench_ab_" + std::to_string(getpid()) + (loopback ? "_loopback" : "_device")))
                               .string();
  SdlControllers controllers;
  Program program(
      host,
      [loopback]() -> std::unique_ptr<AudioDevice> {
        if (loopback) return OpenAlLoopbackDevice::Open();
        return bench::DefaultOrLoopbackDevice();
      },
      controllers, root);
  bench::WriteToneChassis(program.loader.SimFolder());
  program.Start();
  program.OpenEditor();
  Figures f;
  if (!program.editor.IsOpen()) return f;
  EditorCore& core = program.editor.Core();
  auto* loopback_device = dynamic_cast<OpenAlLoopbackDevice*>(program.bank.Device());
  std::vector<float> drain(2 * 2048);
  // Keeps a loopback device's output moving as a sound card would, untimed.
  auto play_on = [&] {
    if (loopback_device) loopback_device->Render(drain.data(), 480);
  };
  auto time_passes = [&] {
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
      play_on();
      // A moving slider: every pass sends new rates and volumes.
      program.editor_state.EngineRpm = static_cast<int16_t>(i % 2 ? 4000 : 4100);
      program.editor_state.PlaybackFrequency = PlaybackFrequencyOf(program.editor_state.EngineRpm);
      const auto start = std::chrono::steady_clock::now();
      core.MixEngineSound();
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(us);
  };
  auto* slider_play = program.editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* stop_play = program.editor.findChild<QPushButton*>("CmdStopPlay");
  auto* scroll = program.editor.findChild<QScrollBar*>("HScroll1");

  // One setting: the preview as it plays without A/B.
  const auto set_speed = [&] { scroll->setValue(4000); };
  host.on_pump = {set_speed, [&] {
                    f.pass_us = time_passes();
                    stop_play->click();
                  }};
  slider_play->click();

  // A comparison: B made from A before playing, so both groups start together.
  program.editor.findChild<QPushButton*>("CopyAToB")->click();
  host.on_pump = {
      set_speed, [&] {
        f.pass_ab_us = time_passes();
        std::vector<double> wall, cpu;
        for (int i = 0; i < std::max(5, runs / 5); ++i) {
          play_on();
          const double cpu_start = ThreadCpuUs();
          const auto start = std::chrono::steady_clock::now();
          core.Comparison().SwitchAB();
          wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
          cpu.push_back(ThreadCpuUs() - cpu_start);
          // A loopback device mixes the crossfade before the next switch.
          if (loopback_device) loopback_device->Render(drain.data(), 2048);
        }
        f.switch_us = Median(wall);
        f.switch_cpu_us = Median(cpu);
        stop_play->click();
      }};
  slider_play->click();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 101;
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  QApplication app(argc, argv);
  const Figures device = Measure(false, runs);
  const Figures loopback = Measure(true, runs);
  std::printf("A/B switch beside one mixing pass, medians of %d passes (switches: %d)\n", runs, std::max(5, runs / 5));
  for (const auto& [name, f] : {std::pair{"real device", device}, std::pair{"loopback", loopback}}) {
    std::printf("  %-12s pass %7.1f us, pass with A/B %7.1f us, switch %8.1f us (CPU %7.1f us)\n", name, f.pass_us,
                f.pass_ab_us, f.switch_us, f.switch_cpu_us);
  }
  const char* pass = "one mixing pass, seven buffers";
  std::printf("BENCH\t%s\t%.1f\tus\t\t\t%d\n", pass, device.pass_us, runs);
  std::printf("BENCH\tone mixing pass, A/B under way (14 buffers)\t%.1f\tus\t%s\t%.1f\t%d\n", device.pass_ab_us, pass,
              device.pass_us, runs);
  std::printf("BENCH\tA/B switch while playing, window thread CPU\t%.1f\tus\t%s\t%.1f\t%d\n", device.switch_cpu_us,
              pass, device.pass_us, std::max(5, runs / 5));
  std::printf("BENCH\tA/B switch while playing, wall\t%.1f\tus\t%s\t%.1f\t%d\n", device.switch_us, pass,
              device.pass_us, std::max(5, runs / 5));
  std::printf("BENCH\tA/B switch, loopback\t%.1f\tus\tone pass, loopback\t%.1f\t%d\n",
              loopback.switch_us, loopback.pass_us, std::max(5, runs / 5));
  return 0;
}
