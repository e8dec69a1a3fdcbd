// Plays hand-written render plans on the loopback mixer: the back end alone, with no
// editor core to work the passes out.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/render_plan.h"
#include "backends/sweep_render.h"
#include "listen.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

std::vector<float> ReadSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

PlannedSlot Silent() { return {.left_alone = false, .pitched = false, .frequency = 0, .volume = -10000}; }
PlannedSlot Pitched(int32_t hz, int32_t volume) {
  return {.left_alone = false, .pitched = true, .frequency = hz, .volume = volume};
}

// One second at 48000 Hz: 100 passes of 480 frames. Slot 0 holds a 441 Hz tone, the
// others silence; every slot is silenced until a case's steps say otherwise.
class PlanPlaybackTest : public ::testing::Test {
 public:
  PlanPlaybackTest() {
    plan.rate = 48000;
    plan.frames = 48000;
    plan.passes = 100;
    plan.threads = 1;
    plan.out_path = m_out.Path() + "/plan.wav";
    for (int slot = 0; slot < kPlanSlots; ++slot)
      plan.sound_paths[static_cast<size_t>(slot)] =
          slot == 0 ? test::WriteSine(m_recordings, "tone.wav", 22050, 441, 0.5)
                    : test::WriteSine(m_recordings, "silent" + std::to_string(slot) + ".wav", 22050, 100, 0.0);
    plan.heard[0] = true;
  }
  RenderStep Step(int64_t first_pass, PlannedSlot slot0) {
    RenderStep step;
    step.first_pass = first_pass;
    step.values.fill(Silent());
    step.values[0] = slot0;
    return step;
  }
  std::vector<float> Left(int64_t from_pass, int64_t to_pass) {
    const std::vector<float> left = test::Channel(ReadSamples(plan.out_path), 0);
    const auto from = static_cast<std::ptrdiff_t>(plan.PassStart(from_pass));
    const auto to = static_cast<std::ptrdiff_t>(plan.PassStart(to_pass));
    if (left.size() < static_cast<size_t>(to)) return {};
    return std::vector<float>(left.begin() + from, left.begin() + to);
  }

  test::TempDir m_recordings, m_out;
  RenderPlan plan;
};

// Each step's values take effect at its first pass and hold until the next step.
TEST_F(PlanPlaybackTest, EachStepPlaysFromItsFirstPassToTheNext) {
  plan.steps = {Step(0, Pitched(22050, -10000)), Step(40, Pitched(22050, 0)), Step(70, Pitched(44100, -600))};
  RenderSweep(plan);
  ASSERT_EQ(test::Channel(ReadSamples(plan.out_path), 0).size(), 48000u);

  EXPECT_EQ(test::MaxAbs(Left(0, 40)), 0.0) << "slot 0 sounded before its step";
  EXPECT_GT(test::MaxAbs(Left(40, 41)), 0.25) << "slot 0 did not sound from the step's first pass";

  const test::Peak as_recorded = test::PeakNear(Left(45, 70), 441, 0.02);
  EXPECT_NEAR(as_recorded.hz, 441, 0.5);
  EXPECT_NEAR(as_recorded.amplitude, 0.5, 0.01);
  const test::Peak octave_up = test::PeakNear(Left(75, 100), 882, 0.02);
  EXPECT_NEAR(octave_up.hz, 882, 1.0);
  EXPECT_NEAR(octave_up.amplitude, 0.5 * std::pow(10.0, -600 / 2000.0), 0.01);
}

// A plan that describes no sweep is refused before a file is made.
TEST_F(PlanPlaybackTest, APlanThatCoversNoSweepIsRefused) {
  struct Case {
    const char* name;
    std::function<void(PlanPlaybackTest&)> change;
  };
  const Case cases[] = {
      {"no steps", [](PlanPlaybackTest& t) { t.plan.steps.clear(); }},
      {"the first step after pass 0", [](PlanPlaybackTest& t) { t.plan.steps.front().first_pass = 3; }},
      {"steps out of order",
       [](PlanPlaybackTest& t) {
         t.plan.steps = {t.Step(0, Silent()), t.Step(50, Silent()), t.Step(20, Silent())};
       }},
      {"a step beyond the last pass", [](PlanPlaybackTest& t) { t.plan.steps.push_back(t.Step(100, Silent())); }},
      {"passes that end before the frames", [](PlanPlaybackTest& t) { t.plan.passes = 50; }},
      {"a pass that starts after the frames", [](PlanPlaybackTest& t) { t.plan.passes = 101; }},
      {"no file", [](PlanPlaybackTest& t) { t.plan.out_path.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.passes = 100;
    plan.out_path = m_out.Path() + "/plan.wav";
    plan.steps = {Step(0, Pitched(22050, 0))};
    c.change(*this);
    EXPECT_THROW(RenderSweep(plan), Failure);
    EXPECT_TRUE(fs::is_empty(m_out.Path()));
  }
}

// A value the bank refuses half way is the preview's refusal, and leaves no file.
TEST_F(PlanPlaybackTest, AValueTheBankRefusesWhilePlayingLeavesNoFile) {
  plan.steps = {Step(0, Pitched(22050, 0)), Step(50, Pitched(22050, -10047))};
  EXPECT_THROW(RenderSweep(plan), RenderRefused);
  EXPECT_TRUE(fs::is_empty(m_out.Path()));
}

}  // namespace
}  // namespace vornak
