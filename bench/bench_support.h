#pragma once
// What the benchmarks share: a host that stops the benchmark at any message (none is
// expected on their paths), the median time of repeated runs, and the chassis the
// preview benchmarks play.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/openal_device.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/host.h"
#include "wav_writer.h"

namespace vornak::bench {

// The machine's default audio output, or the loopback device where there is none.
inline std::unique_ptr<AudioDevice> DefaultOrLoopbackDevice() {
  try {
    return OpenDefaultOpenAlDevice();
  } catch (const Failure& failure) {
    std::fprintf(stderr, "no default device (%s): using the loopback device\n", failure.what());
    return OpenAlLoopbackDevice::Open();
  }
}

class QuietHost : public Host {
 public:
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    std::exit(1);
  }
  [[noreturn]] void EndProgram(int) override { std::exit(1); }
  void PumpEvents() override {}
  int32_t TickCount() override { return 0; }
};

// Median over `runs` runs of `run`, in milliseconds; `before` runs untimed ahead of each.
inline double MedianMs(int runs, const std::function<void()>& run, const std::function<void()>& before = {}) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[static_cast<size_t>(runs) / 2];
}

// Mod 0, car 0 of the simulator folder `g`: seven one-second sines, pitched and crossfaded as in a
// real profile, and an options file with nothing to patch. Returns the profile's values.
inline SoundParamTable WriteToneChassis(const std::string& g) {
  const std::string chassis = ChassisSoundDir(g, 0, 0);
  std::filesystem::create_directories(chassis);
  std::filesystem::create_directories(std::filesystem::path(OptionsFilePath(g, 0)).parent_path());
  std::ofstream(OptionsFilePath(g, 0)) << "<x/>\r\n";
  const SoundParamTable params = {{{4, 800, 5500, 95},
                                   {4, 4000, 8900, 95},
                                   {6, 800, 5300, 80},
                                   {6, 4300, 8900, 80},
                                   {2, 800, 1600, 70},
                                   {3, 800, 8900, 40},
                                   {1, 2700, 8900, 35}}};
  std::array<std::string, kSlotCount> names;
  for (int s = 0; s < kSlotCount; ++s) {
    names[s] = "tone" + std::to_string(s) + ".wav";
    std::vector<int16_t> samples;
    for (const double v : wav::Sine(22050, 110 * (s + 1), 22050, 12000))
      samples.push_back(static_cast<int16_t>(std::lround(v)));
    wav::Save(chassis + names[s], wav::Pcm16Recording(samples, 22050));
  }
  std::ofstream(ProfilePath(g, 0, 0), std::ios::binary) << FormatProfile(params, names);
  return params;
}

}  // namespace vornak::bench
