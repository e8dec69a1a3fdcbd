#pragma once
// Writing test tones and listening to what the loopback mixer renders.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak::test {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kOutRate = 48000;

// Writes a WAV file with `frames` frames of `sample(frame, channel)`; returns its path.
inline std::string WriteWav(const TempDir& dir, const std::string& name, int rate, int channels, wav::Encoding encoding,
                            int frames, const std::function<double(int, int)>& sample) {
  std::vector<double> samples(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(n) * channels + c] = sample(n, c);
  }
  return dir.Write(name, wav::Recording(encoding, channels, rate, samples));
}

// One second of a sine at a whole number of hertz: whole cycles, so it loops seamlessly.
inline std::string WriteSine(const TempDir& dir, const std::string& name, int rate, int hz, double amplitude,
                             wav::Encoding encoding = wav::Encoding::Float32) {
  return dir.Write(name, wav::Recording(encoding, 1, rate, wav::Sine(rate, hz, rate, amplitude)));
}

// One channel of interleaved stereo output.
inline std::vector<float> Channel(const std::vector<float>& stereo, int channel) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t n = 0; n < out.size(); ++n) out[n] = stereo[2 * n + channel];
  return out;
}

// Amplitude of the component at `hz`, through a Hann window (other tones some tens of
// hertz away leak next to nothing into it).
inline double AmplitudeAt(const std::vector<float>& x, double hz, int rate = kOutRate) {
  const double w = 2 * kPi * hz / rate;
  double re = 0, im = 0, sum = 0;
  const size_t n_max = x.size();
  for (size_t n = 0; n < n_max; ++n) {
    const double win = 0.5 - 0.5 * std::cos(2 * kPi * n / (n_max - 1));
    re += win * x[n] * std::cos(w * n);
    im -= win * x[n] * std::sin(w * n);
    sum += win;
  }
  return 2 * std::hypot(re, im) / sum;
}

// The strongest component within `span` (relative) of `hz`: OpenAL Soft steps through
// a recording in 1/4096 fractions of a sample, which moves a tone by a small fraction.
struct Peak {
  double hz = 0;
  double amplitude = 0;
};
inline Peak PeakNear(const std::vector<float>& x, double hz, double span = 0.01, int rate = kOutRate) {
  Peak best;
  double lo = hz * (1 - span), hi = hz * (1 + span);
  for (int pass = 0; pass < 3; ++pass) {
    const double step = (hi - lo) / 24;
    for (double f = lo; f <= hi + step / 2; f += step) {
      const double a = AmplitudeAt(x, f, rate);
      if (a > best.amplitude) best = {f, a};
    }
    lo = best.hz - step, hi = best.hz + step;
  }
  return best;
}

// Frequency of a single tone from its rising zero crossings (interpolated).
inline double ZeroCrossingHz(const std::vector<float>& x, int rate = kOutRate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t n = 1; n < x.size(); ++n) {
    if (x[n - 1] < 0 && x[n] >= 0) {
      const double t = (n - 1) + x[n - 1] / (x[n - 1] - x[n]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * rate / (last - first) : 0;
}

inline double Rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0 : std::sqrt(sum / x.size());
}

inline double MaxAbs(const std::vector<float>& x) {
  double m = 0;
  for (float v : x) m = std::max(m, double(std::fabs(v)));
  return m;
}

inline double Db(double ratio) { return 20 * std::log10(ratio); }

}  // namespace vornak::test
