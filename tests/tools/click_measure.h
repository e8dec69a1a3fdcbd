#pragma once
// How sharply a looping recording's worst sample stands out: the second difference
// at each sample against the median second difference around it. A click is a
// corner in the waveform, so its second difference towers over its neighbours';
// a loud passage raises both and leaves the ratio alone. The recording is taken as
// a loop, so the step from the last sample back to the first counts like any other.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornak::test {

struct ClickMeasure {
  double worst_ratio = 0;  // largest |second difference| / local median
  size_t worst_at = 0;     // the sample where it occurs
  double seam_ratio = 0;   // the same at the two samples either side of the loop point
};

inline ClickMeasure MeasureClicks(const std::vector<int16_t>& samples) {
  ClickMeasure m;
  const size_t n = samples.size();
  if (n < 3) return m;
  auto at = [&](size_t i) { return static_cast<double>(samples[i % n]); };
  std::vector<double> d2(n);
  for (size_t i = 0; i < n; ++i) d2[i] = std::abs(at(i + n - 1) - 2 * at(i) + at(i + 1));

  // The level around a sample: the median over about 46 ms centred on it, taken at
  // every 64th sample. A median ignores the clicks themselves, even dozens a loop.
  constexpr size_t kHalf = 512, kStep = 64;
  const size_t half = std::min(kHalf, (n - 1) / 2);
  std::vector<double> levels;
  std::vector<double> window(2 * half + 1);
  for (size_t c = 0; c < n; c += kStep) {
    for (size_t k = 0; k < window.size(); ++k) window[k] = d2[(c + n - half + k) % n];
    std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(half), window.end());
    levels.push_back(window[half]);
  }
  // A quiet stretch rounded to 16 bits still has a second difference of a few steps.
  constexpr double kFloor = 2.0;
  for (size_t i = 0; i < n; ++i) {
    const size_t block = ((i + kStep / 2) / kStep) % levels.size();
    const double ratio = d2[i] / std::max(levels[block], kFloor);
    if (ratio > m.worst_ratio) {
      m.worst_ratio = ratio;
      m.worst_at = i;
    }
    if (i == 0 || i == n - 1) m.seam_ratio = std::max(m.seam_ratio, ratio);
  }
  return m;
}

}  // namespace vornak::test
