// How fast vornak render turns a sweep into a WAV file: seven slots heard, the previews'
// resampler, on one loopback device against several mixing side by side.
// Run: build/bench/bench_render
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "backends/openal_device.h"
#include "backends/sweep_render.h"
#include "editor/render.h"
#include "loader/catalog.h"
#include "platform/failure.h"

using namespace vornak;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;
constexpr double kSeconds = 10.0;

// Two seconds at 22050 Hz of a tone with harmonics and a little noise, as an engine
// recording is: the resampler's work does not depend on what it reads.
std::string WriteRecording(const fs::path& dir, int slot) {
  const std::string path = (dir / ("rec" + std::to_string(slot) + ".wav")).string();
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw Failure("cannot write " + path);
  std::vector<double> x(2 * 22050);
  uint32_t state = 12345u + static_cast<uint32_t>(slot);
  for (size_t n = 0; n < x.size(); ++n) {
    state = state * 1664525u + 1013904223u;
    const double t = static_cast<double>(n) / 22050;
    const double f = 40.0 + 15 * slot;  // whole cycles over the two seconds
    x[n] = 0.3 * std::sin(2 * M_PI * f * t) + 0.15 * std::sin(2 * M_PI * 3 * f * t) +
           0.05 * (static_cast<double>(state >> 8) / (1 << 24) - 0.5);
  }
  sf_writef_double(file, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(file);
  return path;
}

double MedianSpeed(RenderRequest request) {
  std::vector<double> speeds;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    RenderSweep(PlanRender(request));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    speeds.push_back(request.seconds / wall);
  }
  std::sort(speeds.begin(), speeds.end());
  return speeds[kRuns / 2];
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "vornak-bench-render";
  fs::create_directories(dir);
  RenderRequest request;
  request.gains = BuiltInCrossfadeTable();
  // On throttle, every slot heard somewhere in the sweep: the most a render mixes.
  request.params = {{{4, 1000, 6000, 100},
                     {4, 4000, 9000, 100},
                     {1, 1000, 9000, 80},
                     {2, 1000, 9000, 70},
                     {3, 1500, 9000, 60},
                     {4, 2000, 8000, 60},
                     {2, 3000, 9000, 50}}};
  for (int slot = 0; slot < kSlotCount; ++slot) request.sound_paths[slot] = WriteRecording(dir, slot);
  request.from_rpm = 1000;
  request.to_rpm = 9000;
  request.seconds = kSeconds;
  request.rate = 48000;
  request.out_path = (dir / "sweep.wav").string();

  try {
    std::printf(
        "render of a sweep 1000..9000 rpm, seven slots heard, %s, 48000 Hz 16-bit stereo (median of %d, %u cores):\n",
        ResamplerName(kDefaultResampler), kRuns, std::thread::hardware_concurrency());
    // The default length, then a long one: opening a device costs a few milliseconds
    // that a short render feels and a long one does not.
    for (const double seconds : {kSeconds, 6 * kSeconds}) {
      request.seconds = seconds;
      request.threads = 1;
      const double single = MedianSpeed(request);
      request.threads = 0;
      const int threads = RenderThreads(request.threads, kSlotCount);
      const double parallel = MedianSpeed(request);
      std::printf("  %3.0f s, one loopback device       %8.1f x real time\n", seconds, single);
      std::printf("  %3.0f s, %d devices on %d threads    %8.1f x real time  (%.2f x)\n", seconds, threads, threads,
                  parallel, parallel / single);
      // One machine-readable line per figure for scripts/bench.sh: measure, value, unit, reference, its value, runs.
      std::printf("BENCH\trender to WAV, %.0f s sweep, seven slots, %d threads (%s)\t%.1f\tx real time\tone loopback "
                  "device\t%.1f\t%d\n",
                  seconds, threads, ResamplerName(kDefaultResampler), parallel, single, kRuns);
      std::printf("BENCH\trender to WAV, %.0f s sweep, %d threads, against its aim\t%.1f\tx real time\tthe aim\t%.0f\t%d\n",
                  seconds, threads, parallel, seconds > kSeconds ? 500.0 : 200.0, kRuns);
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr, "bench_render: %s\n", failure.what());
    return 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
