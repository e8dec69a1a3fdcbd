// Loops of whole engine cycles cut from recordings of known speed: the check's seam rule
// finds no click where the recording's own end clicked, the loop holds a whole number of
// the engine's true cycles, and a recording without a long enough periodic stretch is
// refused with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audio/recording_check.h"
#include "same_path.h"
#include "audio/recording_prep.h"
#include "backends/recording_file.h"
#include "backends/recording_prep_file.h"
#include "engine_synth.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

using test::EngineSynth;

EngineSynth Engine(double rpm, int cylinders, int rate, double seconds, double noise_db = 30, int channels = 1) {
  EngineSynth synth;
  synth.rpm = rpm;
  synth.cylinders = cylinders;
  synth.rate = rate;
  synth.seconds = seconds;
  synth.noise_db = noise_db;
  synth.channels = channels;
  synth.start_phase = 0.076;  // at a crest, so that the recording's own end jumps
  return synth;
}

TEST(SeamlessLoopTest, ALoopOfWholeCyclesHasNoSeamWhereTheRecordingsOwnEndClicked) {
  const struct {
    const char* name;
    EngineSynth synth;
    double fade_cycles;
  } cases[] = {
      // Lengths that end part-way through a firing, so the recording's own seam clicks.
      {"idle_single_22k", Engine(800, 1, 22050, 2.013, INFINITY), 1},
      {"four_44k_noisy", Engine(3000, 4, 44100, 1.537, 10), 1},
      {"six_48k_stereo", Engine(5400, 6, 48000, 1.2041, 30, 2), 0.5},
      {"eight_96k_long_fade", Engine(7200, 8, 96000, 1.1113), 3},
      {"twelve_96k", Engine(9000, 12, 96000, 0.9871), 1},
      {"sixteen_redline_8k", Engine(15000, 16, 8000, 0.9871), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = c.synth.Samples();
    const int channels = c.synth.channels, rate = c.synth.rate;
    if (rate > 8000) {
      EXPECT_TRUE(CheckRecording(samples, channels, rate).SeamClicks());
    }
    const EngineSpeed speed = EstimateEngineSpeed(samples, channels, rate, c.synth.cylinders);
    const SeamlessLoop loop = MakeSeamlessLoop(samples, channels, rate, speed, c.synth.cylinders, c.fade_cycles);

    const RecordingCheck check = CheckRecording(loop.samples, channels, rate);
    EXPECT_FALSE(check.SeamClicks()) << RecordingCheckSummary(check);
    EXPECT_LE(check.seam_ratio, 1.0) << RecordingCheckSummary(check);
    ASSERT_EQ(loop.samples.size(), static_cast<size_t>(loop.frames) * channels);
    // Whole cycles of the engine as synthesized, not only as estimated: within a sample.
    const double true_cycle = rate * c.synth.cylinders / c.synth.FiringHz();
    EXPECT_NEAR(loop.frames, loop.cycles * true_cycle, 1.0);
    EXPECT_GE(loop.cycles, kMinLoopCycles);
    // The longest that fits: another cycle would not leave room for the fade.
    const double left = samples.size() / channels - loop.frames - loop.fade_frames;
    EXPECT_LT(left, 2 * true_cycle + 1);
    EXPECT_NEAR(loop.fade_frames, c.fade_cycles * true_cycle, 1.0);
    EXPECT_GT(loop.phase_match, 0.9);
  }
}

TEST(SeamlessLoopTest, RefusesSayingWhyWhereNoPeriodicStretchIsLongEnough) {
  std::mt19937 random(3);
  std::normal_distribution<double> gauss(0.0, 0.2);
  std::vector<float> noise(44100);
  for (float& x : noise) x = static_cast<float>(gauss(random));
  EngineSynth thump = Engine(3000, 4, 44100, 1.0, 20);
  thump.loudness = {3, 1, 1, 1};
  const EngineSynth short_idle = Engine(800, 4, 44100, 0.5);  // three and a third cycles
  const EngineSynth clean = Engine(3000, 4, 44100, 1.0);
  const struct {
    const char* name;
    std::vector<float> samples;
    int cylinders;
    const char* why;
  } cases[] = {
      {"too_few_cycles", short_idle.Samples(), 4, "it holds 3.3 engine cycles, and a loop needs 4 whole cycles"},
      {"noise", noise, 4, "no engine periodicity was found"},
      {"ambiguous", thump.Samples(), 4, "its engine speed is ambiguous"},
      {"cylinders_unknown", clean.Samples(), 0, "cylinder count is not known"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineSpeed speed = EstimateEngineSpeed(c.samples, 1, 44100, c.cylinders);
    try {
      MakeSeamlessLoop(c.samples, 1, 44100, speed, c.cylinders);
      ADD_FAILURE() << "no refusal";
    } catch (const LoopRefused& refused) {
      EXPECT_NE(std::string(refused.what()).find(c.why), std::string::npos) << refused.what();
    }
  }
}

TEST(SeamlessLoopTest, TheLoopFileSitsBesideTheUntouchedOriginalAndChecksClean) {
  test::TempDir dir;
  const EngineSynth synth = Engine(4500, 6, 44100, 1.3, 20, 2);
  const std::vector<float> samples = synth.Samples();
  const std::string original = dir.Write(
      "pull.wav", wav::Recording(wav::Encoding::Pcm16, 2, 44100, std::vector<double>(samples.begin(), samples.end())));
  const std::string before = dir.Read("pull.wav");
  EXPECT_TRUE(CheckRecordingFile(original).SeamClicks());

  const LoopedRecording looped = LoopRecordingFile(original, LoopFileName(original), synth.cylinders);
  EXPECT_TRUE(test::SamePath(looped.out_path, dir.Path() + "/pull-loop.wav"));
  EXPECT_EQ(dir.Read("pull.wav"), before);
  const RecordingCheck check = CheckRecordingFile(looped.out_path);
  EXPECT_FALSE(check.SeamClicks()) << RecordingCheckSummary(check);
  EXPECT_EQ(check.frames, looped.frames);
  EXPECT_EQ(check.channels, 2);
  EXPECT_EQ(check.format.encoding, "pcm16");
  EXPECT_NEAR(looped.Seconds(), looped.cycles * synth.cylinders / synth.FiringHz(), 1.0 / 44100);
}

}  // namespace
}  // namespace vornak
