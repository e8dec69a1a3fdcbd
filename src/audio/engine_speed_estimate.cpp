#include "audio/engine_speed_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/numbers.h"

namespace vornak {
namespace {

// The analysis keeps the band up to a few times the highest firing frequency: enough for
// the period's shape, and short enough for one FFT of a whole recording.
constexpr double kAnalysisRate = 16000.0;
constexpr double kMaxAnalysisSeconds = 8.0;
// The period is the first peak of the autocorrelation within this fraction of its
// highest: the others are its multiples (two turns of an engine whose cylinders differ).
constexpr double kPeriodShare = 0.9;
// A faster periodicity, a whole fraction of the period, at least this strong stands beside
// it: half the firing order, or a buzz over a thump once a cycle.
constexpr double kRivalShare = 0.5;
// Below this, nothing repeats enough to be an engine: noise, a sweep.
constexpr double kClearPeriodicity = 0.45;
// Periods a recording must hold for one to be found.
constexpr int kLeastPeriods = 4;
// Farther peaks refine the period; an engine held steady stays in phase this long.
constexpr double kRefineSeconds = 0.5;

struct Peak {
  int lag = 0;
  double value = 0;
};

// Mono, without its mean, reduced by a whole factor after three moving averages of that
// length: their zeros fall on the frequencies that would fold onto the band kept.
std::vector<float> Prepare(const std::vector<float>& interleaved, int channels, int rate, int& factor) {
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  const size_t most = static_cast<size_t>(kMaxAnalysisSeconds * rate);
  const size_t count = std::min(frames, most);
  const size_t first = (frames - count) / 2;  // the middle, where a recording is steadiest
  std::vector<double> mono(count);
  double mean = 0;
  for (size_t i = 0; i < count; ++i) {
    double sum = 0;
    const float* frame = &interleaved[(first + i) * channels];
    for (int c = 0; c < channels; ++c) sum += std::isfinite(frame[c]) ? frame[c] : 0.0f;
    mono[i] = sum / channels;
    mean += mono[i];
  }
  mean /= std::max<size_t>(count, 1);
  for (double& x : mono) x -= mean;

  factor = std::max(1, static_cast<int>(rate / kAnalysisRate));
  if (factor > 1) {
    for (int pass = 0; pass < 3 && mono.size() > static_cast<size_t>(factor); ++pass) {
      const size_t n = mono.size() - factor + 1;
      double sum = 0;
      for (int j = 0; j < factor; ++j) sum += mono[j];
      for (size_t i = 0; i < n; ++i) {
        const double next = i + factor < mono.size() ? mono[i + factor] : 0.0;
        const double here = sum / factor;
        sum += next - mono[i];
        mono[i] = here;
      }
      mono.resize(n);
    }
  }
  std::vector<float> x;
  x.reserve(mono.size() / factor + 1);
  for (size_t i = 0; i < mono.size(); i += factor) x.push_back(static_cast<float>(mono[i]));
  return x;
}

// The vertex of the parabola through the three values around `lag`.
double Vertex(const std::vector<double>& r, int lag) {
  if (lag <= 0 || lag + 1 >= static_cast<int>(r.size())) return lag;
  const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
  const double bend = a - 2 * b + c;
  if (!(bend < 0)) return lag;
  return lag + std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
}

// The period at `lag`, refined on its multiples out to `limit`, where a fraction of a
// sample's error is a small fraction of the period.
double Refine(const std::vector<double>& r, int lag, int limit) {
  double period = Vertex(r, lag);
  for (int k = 2;; k *= 2) {
    const int reach = std::max(1, static_cast<int>(period * 0.25));
    const int centre = static_cast<int>(std::lround(period * k));
    if (centre + reach + 1 > limit) break;
    int best = centre - reach;
    for (int l = centre - reach; l <= centre + reach; ++l)
      if (r[l] > r[best]) best = l;
    if (best == centre - reach || best == centre + reach) break;  // no peak of its own there
    period = Vertex(r, best) / k;
  }
  return period;
}

EngineSpeedCandidate Candidate(double firing_hz, double strength, int cylinders) {
  EngineSpeedCandidate c;
  c.firing_hz = firing_hz;
  c.rpm = RpmAtFiringHz(firing_hz, cylinders);
  c.strength = std::clamp(strength, 0.0, 1.0);
  return c;
}

}  // namespace

EngineSpeed EstimateEngineSpeed(const std::vector<float>& interleaved, int channels, int rate, int cylinders,
                                const Autocorrelator& autocorrelator) {
  EngineSpeed speed;
  if (channels <= 0 || rate <= 0 || interleaved.size() < static_cast<size_t>(channels)) return speed;
  int factor = 1;
  const std::vector<float> x = Prepare(interleaved, channels, rate, factor);
  const double analysis_rate = static_cast<double>(rate) / factor;
  const int n = static_cast<int>(x.size());
  const int min_lag = std::max(2, static_cast<int>(std::floor(analysis_rate / kHighestFiringHz)));
  // A period is told from the recording's own ends only when it repeats a few times.
  const int max_lag = std::min(n / kLeastPeriods, static_cast<int>(std::ceil(analysis_rate / kLowestFiringHz)));
  if (max_lag <= min_lag + 2) return speed;
  const int limit = std::min(n / 2, std::max(max_lag, static_cast<int>(analysis_rate * kRefineSeconds))) + 2;

  std::vector<double> r = autocorrelator.Autocorrelation(x, limit);
  r.resize(limit + 1, 0.0);
  // Below -120 dBFS nothing is heard, whatever repeats.
  if (!(r[0] / n > 1e-12)) return speed;
  // Each lag's mean product, as a share of the signal's power.
  const double power = r[0];
  for (int lag = 0; lag <= limit; ++lag) r[lag] = r[lag] / power * n / (n - lag);

  // One peak per positive lobe, after the autocorrelation first falls below zero: the
  // lobe at lag 0 is the signal's own smoothness, not a period.
  std::vector<Peak> peaks;
  int lag = 1;
  while (lag <= max_lag && r[lag] > 0) ++lag;
  while (lag <= max_lag) {
    while (lag <= max_lag && r[lag] <= 0) ++lag;
    Peak best{-1, 0};
    for (; lag <= limit - 1 && r[lag] > 0; ++lag)
      if (lag >= min_lag && lag <= max_lag && r[lag] > best.value) best = {lag, r[lag]};
    if (best.lag > 0 && r[best.lag - 1] <= best.value && r[best.lag + 1] <= best.value) {
      // A period between two lags peaks between them: its height is the parabola's.
      const double a = r[best.lag - 1], c = r[best.lag + 1], bend = a - 2 * best.value + c;
      if (bend < 0) best.value -= (a - c) * (a - c) / (8 * bend);
      peaks.push_back(best);
    }
  }
  double highest = 0;
  for (const Peak& p : peaks) highest = std::max(highest, p.value);
  speed.confidence = std::clamp(highest, 0.0, 1.0);
  if (peaks.empty() || highest < kClearPeriodicity) return speed;

  const Peak period = *std::find_if(peaks.begin(), peaks.end(),
                                    [&](const Peak& p) { return p.value >= kPeriodShare * highest; });
  // The strongest faster periodicity that divides the period a whole number of times and
  // holds at each of its multiples on the way (a resonance ringing within one firing
  // dies away instead).
  const auto holds = [&](const Peak& p, int times) {
    const int reach = std::max(1, p.lag / 8);
    for (int j = 2; j < times; ++j) {
      double best = 0;
      for (int l = j * p.lag - reach; l <= j * p.lag + reach && l <= limit; ++l) best = std::max(best, r[l]);
      if (best < kRivalShare * highest) return false;
    }
    return true;
  };
  std::vector<Peak> rivals;
  double strongest_rival = 0;
  for (const Peak& p : peaks) {
    if (p.lag >= period.lag || p.value < kRivalShare * highest) continue;
    const double ratio = static_cast<double>(period.lag) / p.lag;
    const int times = static_cast<int>(std::lround(ratio));
    if (times >= 2 && std::fabs(ratio - times) <= 0.08 && holds(p, times)) {
      rivals.push_back(p);
      strongest_rival = std::max(strongest_rival, p.value);
    }
  }
  // Of those, the fastest that holds as well as the strongest, as for the period itself.
  Peak rival{-1, 0};
  for (const Peak& p : rivals)
    if (p.value >= kPeriodShare * strongest_rival) {
      rival = p;
      break;
    }

  const double firing_hz = analysis_rate / Refine(r, period.lag, limit);
  speed.candidates.push_back(Candidate(firing_hz, period.value, cylinders));
  speed.confidence = std::clamp(period.value, 0.0, 1.0);
  if (rival.lag > 0) {
    speed.ambiguous = true;
    speed.candidates.push_back(Candidate(analysis_rate / Refine(r, rival.lag, limit), rival.value, cylinders));
    return speed;
  }
  speed.firing_hz = firing_hz;
  if (cylinders > 0) speed.rpm = RpmAtFiringHz(firing_hz, cylinders);
  return speed;
}

std::string EngineSpeedText(const EngineSpeed& speed, int cylinders) {
  const auto hz = [](double value) { return FixedText(value, 1) + " Hz"; };
  const auto one = [&](double firing_hz) {
    if (cylinders <= 0) return hz(firing_hz) + " firing";
    return NumberText(std::lround(RpmAtFiringHz(firing_hz, cylinders))).substr(1) + " rpm (" + hz(firing_hz) + ")";
  };
  if (speed.firing_hz) return one(*speed.firing_hz);
  if (speed.ambiguous) {
    std::string text = "ambiguous:";
    for (size_t i = 0; i < speed.candidates.size(); ++i)
      text += (i ? " or " : " ") + one(speed.candidates[i].firing_hz);
    return text;
  }
  return "no engine found";
}

}  // namespace vornak
