#pragma once
// What the file benchmarks share: a host that stops the benchmark at any message (none
// is expected on their paths) and the median time of repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vornak::bench {

class QuietHost : public Host {
 public:
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    std::exit(1);
  }
  [[noreturn]] void EndProgram() override { std::exit(1); }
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

}  // namespace vornak::bench
