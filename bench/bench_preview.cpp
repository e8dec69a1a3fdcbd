// CPU used by the editor's slider preview: slider still, slider moved every 50 ms, and
// as a reference the same preview over a busy loop that pumps events without waiting.
// The real editor window (offscreen), the real sound bank on OpenAL Soft's default
// device (ALSOFT_DRIVERS=null unless set), process CPU from getrusage.
// Run: build/bench/bench_preview [SECONDS=10] [RUNS=3] [ONLY_SCENARIO]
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
#include <numbers>
#include <string>
#include <vector>

#include "audio/openal_device.h"
#include "audio/sound_bank.h"
#include "editor/editor_window.h"
#include "input/pedal_input.h"
#include "input/sdl_controllers.h"
#include "loader/loader.h"
#include "loader/loader_window.h"
#include "loader/profile.h"
#include "platform/qt_host.h"

using namespace vornak;

namespace {

// The desktop host without message boxes (they would wait for a user); counts pumps.
class BenchHost : public QtHost {
 public:
  bool busy = false;  // pump without ever waiting: the reference
  long pumps = 0;
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  void PumpEvents() override {
    ++pumps;
    if (busy) QCoreApplication::processEvents();
    else QtHost::PumpEvents();
  }
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

void WriteSineWav(const std::string& path, int cycles) {
  const int rate = 22050;
  std::string data;
  for (int i = 0; i < rate; ++i) {
    const auto s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * cycles * i / rate)));
    data.push_back(static_cast<char>(s & 0xff));
    data.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::ofstream(path, std::ios::binary) << "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) +
                                               u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
                                               u32(data.size()) + data;
}

struct Figure {
  double cpu_percent;
  double passes_per_second;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

  // A chassis with seven pitched and crossfaded channels, as in a real profile.
  const std::string root = (std::filesystem::temp_directory_path() / ("bench_preview_" + std::to_string(getpid()))).string();
  BenchHost host;
  Globals g;
  g.ProgramFolder = root;
  FillCatalog(g);
  const std::string chassis = ChassisSoundDir(g, 0, 0);
  std::filesystem::create_directories(chassis);
  std::filesystem::create_directories(std::filesystem::path(OptionsFilePath(g, 0)).parent_path());
  std::ofstream(OptionsFilePath(g, 0)) << "<x/>\r\n";
  SoundParamTable params = {{{4, 800, 5500, 95}, {4, 4000, 8900, 95}, {6, 800, 5300, 80}, {6, 4300, 8900, 80},
                             {2, 800, 1600, 70}, {3, 800, 8900, 40}, {1, 2700, 8900, 35}}};
  std::array<std::string, kSlotCount> names;
  for (int s = 0; s < kSlotCount; ++s) {
    names[s] = "tone" + std::to_string(s) + ".wav";
    WriteSineWav(chassis + names[s], 110 * (s + 1));
  }
  std::ofstream(ProfilePath(g, 0, 0), std::ios::binary) << FormatProfile(params, names);

  Loader loader(g, host);
  Main main_window(loader, host);
  main_window.FormLoad();
  SoundBank bank(host, [] {
    auto device = OpenDefaultOpenAlDevice();
    if (device) return std::unique_ptr<AudioDevice>(std::move(device));
    std::fprintf(stderr, "no default device: using the loopback device\n");
    return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open());
  });
  SdlControllers controllers;
  PedalInput pedal(host, controllers);
  EditorState state;
  PedalPlayState pedal_play;
  Editor editor(g, state, pedal_play, bank, pedal, host, main_window);
  main_window.hide();
  if (!editor.ShowEditor()) return 1;
  auto* slider_play = editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* stop_play = editor.findChild<QPushButton*>("CmdStopPlay");
  auto* scroll = editor.findChild<QScrollBar*>("HScroll1");

  // One slider preview of `seconds`; the slider moves every 50 ms when `moving`.
  auto run = [&](bool busy, bool moving) {
    host.busy = busy;
    host.pumps = 0;
    QTimer mover;
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] {
      // A sweep up and down the range, as a user's drag.
      const int span = scroll->maximum() - scroll->minimum();
      const int phase = step++ % 40;
      scroll->setValue(scroll->minimum() + span * (phase < 20 ? phase : 40 - phase) / 20);
    });
    if (moving) mover.start(50);
    QTimer::singleShot(static_cast<int>(seconds * 1000), stop_play, &QPushButton::click);
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    slider_play->click();  // returns when Stop Play has ended the loop
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    mover.stop();
    return Figure{100 * cpu / wall, host.pumps / wall};
  };

  // What the playing buffers cost by themselves: the sounds loaded and started, the
  // event loop idle, no preview loop.
  auto audio_only = [&] {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &idle, &QEventLoop::quit);
    bank.PlayAll(true);
    idle.exec();
    bank.StopAll();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return 100 * cpu / wall;
  };

  struct Scenario {
    const char* name;
    bool busy, moving;
    std::vector<double> cpu, rate;
  };
  std::vector<Scenario> scenarios = {{"slider still", false, false, {}, {}},
                                     {"slider moved every 50 ms", false, true, {}, {}},
                                     {"reference: busy pumping, slider still", true, false, {}, {}}};
  std::vector<double> audio;
  for (int r = 0; r < runs; ++r) {
    for (auto& s : scenarios) {
      if (only >= 0 && &s - scenarios.data() != only) continue;
      const Figure f = run(s.busy, s.moving);
      s.cpu.push_back(f.cpu_percent);
      s.rate.push_back(f.passes_per_second);
    }
    audio.push_back(audio_only());
  }
  std::printf("slider preview, %.0f s per run, median of %d runs (CPU of the whole process, %% of one core)\n",
              seconds, runs);
  for (auto& s : scenarios)
    if (!s.cpu.empty()) std::printf("  %-40s %7.2f %%   %9.0f passes/s\n", s.name, Median(s.cpu), Median(s.rate));
  std::printf("  %-40s %7.2f %%\n", "(seven buffers playing, no preview loop)", Median(audio));
  if (only < 0) {
    const double busy = Median(scenarios[2].cpu);
    std::printf("  ratio still / busy reference:  %.4f\n", Median(scenarios[0].cpu) / busy);
    std::printf("  ratio moved / busy reference:  %.4f\n", Median(scenarios[1].cpu) / busy);
    // Machine-readable lines for scripts/bench.sh: measure, value, unit, reference, its value, runs.
    std::printf("BENCH\tslider preview CPU, slider still\t%.2f\t%% of a core\tbusy event pumping\t%.2f\t%d\n",
                Median(scenarios[0].cpu), busy, runs);
    std::printf("BENCH\tslider preview CPU, slider moved every 50 ms\t%.2f\t%% of a core\tbusy event pumping\t%.2f\t%d\n",
                Median(scenarios[1].cpu), busy, runs);
    std::printf("BENCH\tseven buffers playing, no preview loop\t%.2f\t%% of a core\t\t\t%d\n", Median(audio), runs);
  }
  std::filesystem::remove_all(root);
  std::fflush(nullptr);
  std::_Exit(0);  // the audio device's thread needs no orderly shutdown here
}
