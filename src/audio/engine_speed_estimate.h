#pragma once
// The engine speed a recording holds, found in its periodicity. Pure over samples: the
// autocorrelation it is found in comes from a back end (an FFT), through the interface
// below, so the Editor core, the proposals and the command line share one estimate.
#include <string>
#include <vector>

#include "audio/engine_speed.h"

namespace vornak {

// Firing frequencies the estimate looks for: 800 rpm on one cylinder fires at 6.7 Hz,
// 15,000 rpm on sixteen at 2 kHz, with room on both sides.
inline constexpr double kLowestFiringHz = 5.0;
inline constexpr double kHighestFiringHz = 2500.0;

// The samples' autocorrelation r[lag] = sum over n of x[n] * x[n + lag], for lag 0 to
// `lags` (the signal taken as zero outside itself).
class Autocorrelator {
 public:
  virtual ~Autocorrelator() = default;
  virtual std::vector<double> Autocorrelation(const std::vector<float>& x, int lags) const = 0;
};

// The firing frequency of the engine in `interleaved` (frames of `channels` samples at
// `rate` Hz) and, for `cylinders` > 0, its speed. A recording without one clear
// periodicity (noise, a sweep, silence) gives no firing frequency; one where two
// periodicities explain it about equally is `ambiguous`, with both as candidates.
EngineSpeed EstimateEngineSpeed(const std::vector<float>& interleaved, int channels, int rate, int cylinders,
                                const Autocorrelator& autocorrelator);

// "2,734 rpm (182.3 Hz, 4 cylinders)", "182.3 Hz firing" without a cylinder count,
// "ambiguous: 182.3 Hz or 91.2 Hz", "no engine found".
std::string EngineSpeedText(const EngineSpeed& speed, int cylinders);

}  // namespace vornak
