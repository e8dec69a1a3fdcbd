// CPU used by the editor's previews and how often their passes come: the slider
// preview with the slider still and moved every 50 ms, as a reference the same preview
// over a busy loop that pumps events without waiting, the seven buffers playing with no
// loop, the event loop woken every 10 ms with no pass (what the slider preview's wait
// costs by itself), and the pedal preview with the pedal held halfway (a virtual SDL
// joystick). Also how long Stop Play takes with its fade-out on the sound card. The real
// editor window (offscreen), the real sound bank on OpenAL Soft's default device
// (ALSOFT_DRIVERS=null unless set), process CPU from getrusage.
// Run: build/bench/bench_preview [SECONDS=10] [RUNS=3] [ONLY_SCENARIO]
#include <SDL.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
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
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "bench_support.h"
#include "gui/qt_host.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "wav_writer.h"

using namespace vornak;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The desktop host without message boxes (they would wait for a user); notes when each
// pass starts: a preview pass begins with its pump.
class BenchHost : public QtHost {
 public:
  bool busy = false;  // pump without ever waiting: the reference
  long pumps = 0;
  std::vector<double> pass_starts;
  std::function<void(const std::string&)> on_message;  // the user's answer to a box
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    if (on_message)
      on_message(text);
    else
      std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  void PumpEvents() override {
    ++pumps;
    pass_starts.push_back(Now());
    if (busy)
      QCoreApplication::processEvents();
    else
      QtHost::PumpEvents();
  }
  void PumpPendingEvents() override {
    ++pumps;
    pass_starts.push_back(Now());
    QtHost::PumpPendingEvents();
  }
};

// A pedal on a virtual SDL joystick: SDL's own device path reads it as a real one.
class VirtualPedal {
 public:
  VirtualPedal() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_THROTTLE, 1, 0, 0);
    m_handle = index < 0 ? nullptr : SDL_JoystickOpen(index);
  }
  bool Ok() const { return m_handle != nullptr; }
  // 0..255 as the pedal input reads it.
  void Set(int reading) {
    if (m_handle) SDL_JoystickSetVirtualAxis(m_handle, 0, static_cast<int16_t>(257 * reading - 32768));
  }

 private:
  SDL_Joystick* m_handle = nullptr;
};

// Milliseconds to work out the mixer's settings at `points` engine speeds from 500 to
// 20000, as a speed map of the channels would; the median of `runs` runs.
double MixMapMs(const SoundParamTable& params, const CrossfadeGains& gains, int points, int runs) {
  std::vector<double> ms;
  volatile int64_t sink = 0;  // keeps the work from being optimised away
  for (int run = 0; run < runs; ++run) {
    const double start = Now();
    int64_t sum = 0;
    for (int i = 0; i < points; ++i) {
      MixerInputs in;
      in.EngineRpm = static_cast<int16_t>(500 + (19500LL * i) / std::max(points - 1, 1));
      in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
      const MixSettings mix = Mix(params, gains, in);
      for (const SlotSetting& slot : mix.by_slot) sum += slot.volume;
    }
    ms.push_back((Now() - start) * 1000);
    sink = sink + sum;
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The seven buffers set as one mixing pass at `rpm` on throttle sets them: the buffers
// alone then play what a preview plays, whatever ran before (a buffer never given a
// volume stays silent, and a silent voice costs the mixer nothing).
void HearAt(SoundBank& bank, const SoundParamTable& params, int16_t rpm) {
  MixerInputs in;
  in.EngineRpm = rpm;
  in.PlaybackFrequency = PlaybackFrequencyOf(rpm);
  const MixSettings mix = Mix(params, BuiltInCrossfadeTable(), in);
  bank.BeginPass();
  SendPass(mix, bank, kShownGroup);
  bank.EndPass();
}

// Median of the gaps between successive pass starts, in milliseconds.
double MedianGapMs(const std::vector<double>& starts);

// The peak resident memory since the last ResetPeakMemory, in MB (Linux: VmHWM, reset
// through clear_refs); 0 where the system cannot tell.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Figure {
  double cpu_percent;
  double passes_per_second;
  double pass_period_ms;  // median
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianGapMs(const std::vector<double>& starts) {
  std::vector<double> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(1000 * (starts[i] - starts[i - 1]));
  return Median(gaps);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const int only = argc > 3 ? std::atoi(argv[3]) : -1;  // one scenario by number, for profiling
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  QApplication app(argc, argv);

  VirtualPedal virtual_pedal;  // before the editor opens, so that it lists the pedal
  if (!virtual_pedal.Ok()) std::fprintf(stderr, "no virtual joystick: %s\n", SDL_GetError());
  virtual_pedal.Set(255);
  BenchHost host;
  // The first Pedal Play calibrates: the user presses the pedal down and lets it go.
  host.on_message = [&](const std::string& text) {
    if (text.rfind("Fully depress", 0) == 0)
      virtual_pedal.Set(0);
    else if (text.rfind("Release", 0) == 0)
      virtual_pedal.Set(255);
    else
      std::fprintf(stderr, "message: %s\n", text.c_str());
  };

  const std::string root =
      (std::filesystem::temp_directory_path() / ("bench_preview_" + std::to_string(getpid()))).string();
  SdlControllers controllers;
  Program program(host, bench::DefaultOrLoopbackDevice, controllers, root);
  const std::string g = program.loader.SimFolder();
  SoundBank& bank = program.bank;
  EditorWindow& editor = program.editor;

  // A chassis with seven pitched and crossfaded channels.
  const SoundParamTable params = bench::WriteToneChassis(g);

  program.Start();
  program.OpenEditor();
  if (!editor.IsOpen()) return 1;
  auto* slider_play = editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* pedal_button = editor.findChild<QPushButton*>("CmdPedalPlay");
  auto* stop_play = editor.findChild<QPushButton*>("CmdStopPlay");
  auto* scroll = editor.findChild<QScrollBar*>("HScroll1");

  std::vector<double> stop_ms;  // how long each Stop Play took, its fade-out included
  auto stop_later = [&] {
    QTimer::singleShot(static_cast<int>(seconds * 1000), stop_play, [&] {
      const double t0 = Now();
      stop_play->click();
      stop_ms.push_back(1000 * (Now() - t0));
    });
  };

  // One slider preview of `seconds`; the slider moves every 50 ms when `moving`.
  auto run = [&](bool busy, bool moving) {
    host.busy = busy;
    host.pumps = 0;
    host.pass_starts.clear();
    QTimer mover;
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] {
      // A sweep up and down the range, as a user's drag.
      const int span = scroll->maximum() - scroll->minimum();
      const int phase = step++ % 40;
      scroll->setValue(scroll->minimum() + span * (phase < 20 ? phase : 40 - phase) / 20);
    });
    if (moving) mover.start(50);
    stop_later();
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    slider_play->click();  // returns when Stop Play has ended the loop
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    mover.stop();
    return Figure{100 * cpu / wall, host.pumps / wall, MedianGapMs(host.pass_starts)};
  };

  // One pedal preview of `seconds` with the pedal held halfway: the speed alternates
  // between two steps, so every pass mixes.
  auto run_pedal = [&] {
    host.pumps = 0;
    host.pass_starts.clear();
    QTimer::singleShot(100, [&] { virtual_pedal.Set(128); });
    stop_later();
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    pedal_button->click();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    virtual_pedal.Set(255);
    return Figure{100 * cpu / wall, host.pumps / wall, MedianGapMs(host.pass_starts)};
  };

  // The buffers playing and the event loop woken as the slider preview's pump wakes it,
  // with no pass between: what the wait costs by itself.
  // The buffers alone play at the middle of the slider's range, the pedal's halfway.
  const RpmRange range = PreviewRange(params, kSliderFloor);
  const auto middle = static_cast<int16_t>((range.low + range.high) / 2);
  auto wake_only = [&] {
    HearAt(bank, params, middle);
    bank.PlayAll(true);
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    // The pump itself now sleeps until an event: a 10 ms timer stands for the tick it
    // used to wake on, so this figure is what that tick cost.
    QTimer tick;
    tick.start(10);
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count() < seconds)
      host.QtHost::PumpEvents();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    bank.StopAll();
    return 100 * cpu / wall;
  };

  // What the playing buffers cost by themselves: the sounds loaded and started, the
  // event loop idle, no preview loop.
  auto audio_only = [&] {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &idle, &QEventLoop::quit);
    HearAt(bank, params, middle);
    bank.PlayAll(true);
    idle.exec();
    bank.StopAll();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return 100 * cpu / wall;
  };

  struct Scenario {
    const char* name;
    enum { kSlider, kPedal } kind;
    bool busy, moving;
    std::vector<double> cpu, rate, period;
  };
  std::vector<Scenario> scenarios = {
      {"slider still", Scenario::kSlider, false, false, {}, {}, {}},
      {"slider moved every 50 ms", Scenario::kSlider, false, true, {}, {}, {}},
      {"reference: busy pumping, slider still", Scenario::kSlider, true, false, {}, {}, {}},
      {"pedal held halfway", Scenario::kPedal, false, false, {}, {}, {}}};
  std::vector<double> audio, wake, peak_mb;
  for (int r = 0; r < runs; ++r) {
    for (auto& s : scenarios) {
      if (only >= 0 && &s - scenarios.data() != only) continue;
      // What the editor itself holds while it previews, not the benchmark's set-up nor
      // its own notes: the busy reference notes millions of pumps, and a vector cleared
      // keeps its memory.
      std::vector<double>().swap(host.pass_starts);
      ResetPeakMemory();
      const Figure f = s.kind == Scenario::kPedal ? run_pedal() : run(s.busy, s.moving);
      if (s.kind == Scenario::kSlider && s.moving) peak_mb.push_back(PeakMemoryMb());
      s.cpu.push_back(f.cpu_percent);
      s.rate.push_back(f.passes_per_second);
      s.period.push_back(f.pass_period_ms);
    }
    audio.push_back(audio_only());
    wake.push_back(wake_only());
  }
  std::printf("previews, %.0f s per run, median of %d runs (CPU of the whole process, %% of one core)\n", seconds,
              runs);
  for (auto& s : scenarios)
    if (!s.cpu.empty())
      std::printf("  %-40s %7.2f %%   %9.0f passes/s   pass every %6.2f ms\n", s.name, Median(s.cpu), Median(s.rate),
                  Median(s.period));
  const double alone = Median(audio);
  std::printf("  %-40s %7.2f %%\n", "(seven buffers playing, no preview loop)", alone);
  std::printf("  %-40s %7.2f %%\n", "(the same, event loop woken every 10 ms)", Median(wake));
  std::printf("  Stop Play with its fade-out: %.1f ms (median of %zu)\n", Median(stop_ms), stop_ms.size());
  constexpr int kMapPoints = 1000;
  const double map_ms = MixMapMs(params, BuiltInCrossfadeTable(), kMapPoints, std::max(runs, 5));
  std::printf("  mixer settings at %d engine speeds: %.3f ms (%.0f ns a speed)\n", kMapPoints, map_ms,
              map_ms * 1e6 / kMapPoints);
  if (only < 0) {
    const double busy = Median(scenarios[2].cpu);
    const double still = Median(scenarios[0].cpu);
    std::printf("  ratio still / busy reference:  %.4f\n", still / busy);
    std::printf("  ratio moved / busy reference:  %.4f\n", Median(scenarios[1].cpu) / busy);
    std::printf("  slider still above the buffers alone: %.2f %% (the wait alone: %.2f %%)\n", still - alone,
                Median(wake) - alone);
    // Machine-readable lines for scripts/bench.sh: measure, value, unit, reference, its value, runs.
    std::printf("BENCH\tslider preview CPU, slider still\t%.2f\t%% of a core\tbusy event pumping\t%.2f\t%d\n", still,
                busy, runs);
    std::printf(
        "BENCH\tslider preview CPU, slider moved every 50 ms\t%.2f\t%% of a core\tbusy event pumping\t%.2f\t%d\n",
        Median(scenarios[1].cpu), busy, runs);
    std::printf("BENCH\tseven buffers playing, no preview loop\t%.2f\t%% of a core\t\t\t%d\n", alone, runs);
    std::printf("BENCH\tslider still, above the seven buffers alone\t%.2f\t%% of a core\tthe aim\t0.30\t%d\n",
                still - alone, runs);
    // What a pump that ticked every 10 ms would cost a still slider, beside the aim that
    // the sleeping pump meets: not an aim of its own.
    std::printf(
        "BENCH\tevent loop woken every 10 ms, above the buffers alone\t%.2f\t%% of a core\taim for a still slider\t0.30"
        "\t%d\n",
        Median(wake) - alone, runs);
    std::printf("BENCH\tpedal preview CPU, pedal held halfway\t%.2f\t%% of a core\tseven buffers alone\t%.2f\t%d\n",
                Median(scenarios[3].cpu), alone, runs);
    std::printf(
        "BENCH\tslider moved every 50 ms, above the seven buffers alone\t%.2f\t%% of a core\tthe aim\t1.00\t%d\n",
        Median(scenarios[1].cpu) - alone, runs);
    std::printf("BENCH\tpedal held halfway, above the seven buffers alone\t%.2f\t%% of a core\tthe aim\t1.00\t%d\n",
                Median(scenarios[3].cpu) - alone, runs);
    std::printf("BENCH\tpeak memory, the editor previewing seven buffers\t%.1f\tMB\t\t\t%d\n", Median(peak_mb), runs);
    std::printf(
        "BENCH\tslider preview median gap between passes, slider still\t%.2f\tms\tthe pump's former tick\t10\t%d\n",
        Median(scenarios[0].period), runs);
    std::printf("BENCH\tpedal preview pass period\t%.2f\tms\tits tick\t30\t%d\n", Median(scenarios[3].period), runs);
    std::printf("BENCH\tStop Play, fade-out on the sound card included\t%.1f\tms\t\t\t%zu\n", Median(stop_ms),
                stop_ms.size());
    std::printf("BENCH\tmixer settings at %d engine speeds\t%.3f\tms\tthe slider pass's tick\t10\t%d\n", kMapPoints,
                map_ms, std::max(runs, 5));
  }
  std::filesystem::remove_all(root);
  std::fflush(nullptr);
  std::_Exit(0);  // the audio device's thread needs no orderly shutdown here
}
