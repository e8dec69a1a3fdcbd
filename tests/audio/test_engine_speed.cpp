// The engine speed found in recordings of known speed, made by the test's synthesizer
// over the whole range the estimate promises (800 to 15,000 rpm, 1 to 16 cylinders, 8 to
// 96 kHz, noise down to 10 dB below the engine); the ambiguities it must name; and
// recordings without an engine, which must get no confident answer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/engine_speed_estimate.h"
#include "backends/recording_prep_file.h"
#include "engine_synth.h"

namespace vornak {
namespace {

using test::EngineSynth;

struct KnownEngine {
  const char* name;
  double rpm;
  int cylinders;
  int rate;
  double noise_db;
  int channels = 1;
};

// Where the promise's corners meet: lowest and highest speed, fewest and most cylinders,
// lowest and highest rate, clean and noisy.
const KnownEngine kKnownEngines[] = {
    {"idle_single_8k", 800, 1, 8000, INFINITY},
    {"idle_single_96k_noisy", 800, 1, 96000, 10},
    {"idle_sixteen_8k_noisy", 800, 16, 8000, 10},
    {"idle_four_44k", 800, 4, 44100, INFINITY},
    {"twin_22k_noisy", 1500, 2, 22050, 10},
    {"three_11k_noisy", 2500, 3, 11025, 10},
    {"four_44k_noisy", 3000, 4, 44100, 10},
    {"four_44k_stereo", 4321, 4, 44100, 20, 2},
    {"six_at_rule_speed_22k", 5400, 6, 22050, INFINITY},
    {"ten_32k", 6500, 10, 32000, 15},
    {"eight_96k_noisy", 7200, 8, 96000, 10},
    {"twelve_48k", 9000, 12, 48000, INFINITY},
    {"sixteen_96k", 12000, 16, 96000, 20},
    {"single_redline_8k_noisy", 15000, 1, 8000, 10},
    {"sixteen_redline_96k_noisy", 15000, 16, 96000, 10},
    {"sixteen_redline_8k", 15000, 16, 8000, INFINITY},
};

TEST(EngineSpeedTest, FindsTheSpeedOfEveryKnownEngineWithinHalfAPercent) {
  for (const KnownEngine& known : kKnownEngines) {
    SCOPED_TRACE(known.name);
    EngineSynth synth;
    synth.rpm = known.rpm;
    synth.cylinders = known.cylinders;
    synth.rate = known.rate;
    synth.noise_db = known.noise_db;
    synth.channels = known.channels;
    const EngineSpeed speed = EstimateEngineSpeed(synth.Samples(), known.channels, known.rate, known.cylinders);
    ASSERT_TRUE(speed.firing_hz) << EngineSpeedText(speed, known.cylinders) << ", confidence " << speed.confidence;
    EXPECT_FALSE(speed.ambiguous);
    EXPECT_NEAR(*speed.rpm, known.rpm, known.rpm * 0.005) << EngineSpeedText(speed, known.cylinders);
    EXPECT_NEAR(*speed.firing_hz, synth.FiringHz(), synth.FiringHz() * 0.005);
    EXPECT_GE(speed.confidence, 0.5);
  }
}

// A cylinder that fires unlike the others makes the engine's cycle (two turns) a
// periodicity of its own beside the firing's: strongly enough, neither is the answer.
struct UnevenEngine {
  const char* name;
  std::vector<double> loudness;
  bool ambiguous;
};

TEST(EngineSpeedTest, NamesBothPeriodicitiesWhenOneCylinderStandsOutAndNotWhenTheyDifferALittle) {
  const UnevenEngine cases[] = {
      {"thump_under_buzz", {3, 1, 1, 1}, true},
      {"every_other_cylinder_soft", {1, 0.4}, true},
      {"slightly_uneven", {1.1, 1, 0.95, 1}, false},
  };
  for (const UnevenEngine& c : cases) {
    SCOPED_TRACE(c.name);
    EngineSynth synth;
    synth.rpm = 3000;
    synth.cylinders = 4;
    synth.noise_db = 20;
    synth.loudness = c.loudness;
    const EngineSpeed speed = EstimateEngineSpeed(synth.Samples(), 1, synth.rate, synth.cylinders);
    EXPECT_EQ(speed.ambiguous, c.ambiguous) << EngineSpeedText(speed, synth.cylinders);
    if (c.ambiguous) {
      EXPECT_FALSE(speed.firing_hz);
      ASSERT_EQ(speed.candidates.size(), 2u);
      // The slower periodicity explains more; the firing's is named beside it.
      EXPECT_GE(speed.candidates[0].strength, speed.candidates[1].strength);
      EXPECT_NEAR(speed.candidates[1].rpm, 3000, 15) << EngineSpeedText(speed, synth.cylinders);
      const double times = speed.candidates[1].firing_hz / speed.candidates[0].firing_hz;
      EXPECT_NEAR(times, std::round(times), 0.01);
      EXPECT_GE(std::round(times), 2);
    } else {
      ASSERT_TRUE(speed.rpm) << EngineSpeedText(speed, synth.cylinders);
      EXPECT_NEAR(*speed.rpm, 3000, 15);
    }
  }
}

// Two seconds at 44.1 kHz of `sample(n)`.
std::vector<float> Made(const std::function<double(int)>& sample) {
  std::vector<float> out(88200);
  for (int n = 0; n < static_cast<int>(out.size()); ++n) out[n] = static_cast<float>(sample(n));
  return out;
}

TEST(EngineSpeedTest, RecordingsWithoutAnEngineGetNoConfidentAnswer) {
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0.0, 0.2);
  double low = 0;
  const double pi = 3.14159265358979323846;
  const struct {
    const char* name;
    std::vector<float> samples;
  } cases[] = {
      {"silence", Made([](int) { return 0.0; })},
      {"white_noise", Made([&](int) { return gauss(random); })},
      {"rumbling_noise", Made([&](int) { return low = 0.995 * low + 0.05 * gauss(random); })},
      {"linear_sweep", Made([&](int n) {
         const double t = n / 44100.0;
         return 0.5 * std::sin(2 * pi * (50 * t + (5000 - 50) / 4.0 * t * t));
       })},
      {"logarithmic_sweep", Made([&](int n) {
         const double t = n / 44100.0, k = std::log(20000.0 / 20.0) / 2.0;
         return 0.5 * std::sin(2 * pi * 20 * (std::exp(k * t) - 1) / k);
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineSpeed speed = EstimateEngineSpeed(c.samples, 1, 44100, 4);
    EXPECT_FALSE(speed.firing_hz) << EngineSpeedText(speed, 4);
    EXPECT_FALSE(speed.rpm);
    EXPECT_LT(speed.confidence, 0.45) << EngineSpeedText(speed, 4);
  }
}

}  // namespace
}  // namespace vornak
