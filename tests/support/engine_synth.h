#pragma once
// Recordings of an engine of known speed, made in the test: each cylinder's firing is a
// short ringing burst, the cylinders fire evenly through a cycle of two turns, each may
// be louder or softer than the others, and white noise sits a chosen level below. Not
// the demo writer's tones: a test knows exactly what speed the recording holds.
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "loader/chassis_setting.h"

namespace vornak::test {

struct EngineSynth {
  double rpm = 3000;
  int cylinders = 4;
  int rate = 44100;
  int channels = 1;
  double seconds = 2.0;
  // Noise power below the engine's, in dB; infinity for none.
  double noise_db = INFINITY;
  // Each cylinder's loudness, repeated over the cylinders: {1} for an even engine,
  // {3, 1, 1, 1} for one cylinder thumping under the others.
  std::vector<double> loudness = {1.0};
  // Where in a firing the recording starts, as a share of the firing's period: a
  // recording cut there starts at the burst's first crest (0.076 for the ring below).
  double start_phase = 0;
  double level = 0.5;  // the engine's peak-ish level, 1 = full scale
  uint32_t seed = 1;

  double FiringHz() const { return rpm / 60.0 * cylinders / 2.0; }

  std::vector<float> Samples() const {
    const double firing = FiringHz();
    const double period = 1.0 / firing;
    // The burst rings at a frequency that is no harmonic of the firing, and dies within
    // the firing's period, as a combustion's pressure pulse does.
    const double ring_hz = std::min(rate * 0.2, std::max(250.0, 3.3 * firing));
    const double decay = 0.2 * period;
    const int64_t frames = static_cast<int64_t>(seconds * rate);
    std::vector<double> engine(frames);
    double power = 0;
    for (int64_t n = 0; n < frames; ++n) {
      const double t = static_cast<double>(n) / rate + start_phase * period;
      const int64_t k = static_cast<int64_t>(std::floor(t * firing));
      double x = 0;
      for (int64_t j = k; j >= 0 && j >= k - 2; --j) {
        const double u = t - j * period;
        const double gain = loudness[static_cast<size_t>(j % cylinders) % loudness.size()];
        x += gain * std::exp(-u / decay) * std::sin(2 * 3.14159265358979323846 * ring_hz * u);
      }
      engine[n] = x;
      power += x * x;
    }
    power /= std::max<int64_t>(frames, 1);
    double peak = 1e-12;
    for (double x : engine) peak = std::max(peak, std::fabs(x));
    const double scale = level / peak;
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double noise = std::isfinite(noise_db) ? std::sqrt(power * std::pow(10.0, -noise_db / 10.0)) : 0.0;
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int64_t n = 0; n < frames; ++n)
      for (int c = 0; c < channels; ++c)
        out[n * channels + c] = static_cast<float>(scale * (engine[n] + noise * gauss(random)));
    return out;
  }
};

// A car whose seven recordings hold these engine speeds, with a grid of today's guesses
// at its bands: the proposals' tests, their benchmark and the command line's agree on it.
inline constexpr std::array<double, kSlotCount> kKnownCarRpm = {2500, 4500, 7000, 3000, 6500, 5000, 9000};
inline SoundParamTable KnownCarGuessedGrid() {
  SoundParamTable p;
  p[0] = {4, 1000, 4000, 80};
  p[1] = {4, 3500, 8000, 80};
  p[2] = {4, 7500, 9000, 70};
  p[3] = {6, 1000, 5000, 60};
  p[4] = {6, 4500, 9000, 60};
  p[5] = {1, 0, 9000, 40};
  p[6] = {2, 8000, 12000, 50};
  return p;
}

}  // namespace vornak::test
