// The sweep of a render: the passes, the engine speed of each and what the mixer makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/preview.h"
#include "editor/render.h"

namespace vornak {
namespace {

RenderRequest Sweep(float from, float to, double seconds, int rate) {
  RenderRequest r;
  for (auto& slot : r.params) slot = {0, 1000, 8000, 100};
  r.gains = {1.0f, 0.975f, 0.93f, 0.87f, 0.8f, 0.7f, 0.58f, 0.45f, 0.3f, 0.15f, 0.0f};
  r.from_rpm = from;
  r.to_rpm = to;
  r.seconds = seconds;
  r.rate = rate;
  r.out_path = "out.wav";
  return r;
}

// One pass every 10 ms of audio whatever the rate, without drift, the last one cut short
// where the render ends.
TEST(RenderSweepPlan, OnePassEveryTenMillisecondsOfAudio) {
  struct Case {
    int rate;
    double seconds;
    int64_t frames, passes, shortest, longest, last;
  };
  const Case cases[] = {
      {48000, 10.0, 480000, 1000, 480, 480, 480},
      {44100, 10.0, 441000, 1000, 441, 441, 441},
      {22050, 1.0, 22050, 100, 220, 221, 221},
      {48000, 0.015, 720, 2, 240, 480, 240},
      {8000, 0.0001, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    const RenderRequest r = Sweep(1000, 8000, c.seconds, c.rate);
    ASSERT_EQ(RenderFrames(r), c.frames);
    ASSERT_EQ(RenderPassCount(r), c.passes);
    int64_t shortest = INT64_MAX, longest = 0, covered = 0, length = 0;
    for (int64_t pass = 0; pass < c.passes; ++pass) {
      EXPECT_EQ(PassStartFrame(r, pass), covered);
      length = std::min(PassStartFrame(r, pass + 1), c.frames) - PassStartFrame(r, pass);
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
      covered += length;
    }
    EXPECT_EQ(covered, c.frames);
    EXPECT_EQ(shortest, c.shortest);
    EXPECT_EQ(longest, c.longest);
    EXPECT_EQ(length, c.last);
  }
}

// The first pass is at the first speed and the last at the last, in steps of whole rpm
// as the scroll bar holds them, each within half an rpm of the straight line; the rate
// follows the slider's rule.
TEST(RenderSweepPlan, SpeedMovesInWholeRpmFromTheFirstPassToTheLast) {
  for (const auto& [from, to] : std::vector<std::pair<float, float>>{{1000, 8000}, {9000, 2500.5f}, {4000, 4000}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    const RenderRequest r = Sweep(from, to, 10.0, 48000);
    const int64_t passes = RenderPassCount(r);
    EXPECT_EQ(PassRpm(r, 0), static_cast<int16_t>(std::nearbyint(from)));
    EXPECT_EQ(PassRpm(r, passes - 1), static_cast<int16_t>(std::nearbyint(to)));
    for (int64_t pass = 0; pass < passes; ++pass) {
      const double ideal = from + (to - from) * static_cast<double>(pass) / static_cast<double>(passes - 1);
      ASSERT_LE(std::fabs(PassRpm(r, pass) - ideal), 0.5) << "pass " << pass;
      if (pass > 0) {
        ASSERT_GE((PassRpm(r, pass) - PassRpm(r, pass - 1)) * (to - from), 0) << "pass " << pass;
      }
    }
  }
  const RenderRequest r = Sweep(5400, 5400, 1.0, 48000);
  EXPECT_EQ(PassInputs(r, 50).PlaybackFrequency, 22050);
  EXPECT_TRUE(PassInputs(r, 50).OnThrottleSelected);
  EXPECT_FALSE(PassInputs(r, 50).PedalMode);
}

// What the slider preview would refuse ends a render before it starts, saying why.
TEST(RenderSweepPlan, RefusesWhatThePreviewRefuses) {
  RenderRequest beyond = Sweep(1000, 40000, 10.0, 48000);
  EXPECT_THROW(SlotsHeard(beyond), RenderRefused);

  RenderRequest zero_span = Sweep(1000, 8000, 10.0, 48000);
  zero_span.params[0] = {2, 1000, 4000, 100};
  zero_span.params[1] = {2, 4000, 8000, 100};
  try {
    SlotsHeard(zero_span);
    ADD_FAILURE() << "a zero crossfade span was mixed";
  } catch (const RenderRefused& refused) {
    EXPECT_NE(std::string(refused.what()).find("sound slot 0"), std::string::npos) << refused.what();
  }

  struct Bad {
    const char* name;
    std::function<void(RenderRequest&)> change;
  };
  const Bad bad[] = {
      {"no time", [](RenderRequest& r) { r.seconds = 0; }},
      {"a rate too low", [](RenderRequest& r) { r.rate = 4000; }},
      {"a speed that is no number", [](RenderRequest& r) { r.to_rpm = NAN; }},
      {"no file", [](RenderRequest& r) { r.out_path.clear(); }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    RenderRequest r = Sweep(1000, 8000, 10.0, 48000);
    b.change(r);
    EXPECT_THROW(CheckRenderRequest(r), Failure);
  }
}

// Only slots that some pass leaves audible are mixed: one silenced at every pass (by its
// type, its range, the throttle or its ENABLE box) adds nothing.
TEST(RenderSweepPlan, SlotsHeardBySweepAndThrottle) {
  struct Case {
    const char* name;
    int16_t type, min_rpm, max_rpm;
    bool on_throttle, enabled, heard;
  };
  const Case cases[] = {
      {"type 0", 0, 1000, 8000, true, true, false},
      {"type 1", 1, 1000, 8000, true, true, true},
      {"type 2 inside the sweep", 2, 3000, 4000, true, true, true},
      {"type 2 above the sweep", 2, 9000, 9500, true, true, false},
      {"type 3 on throttle", 3, 1000, 8000, true, true, true},
      {"type 3 off throttle", 3, 1000, 8000, false, true, false},
      {"type 5 off throttle", 5, 1000, 8000, false, true, true},
      {"type 6 on throttle", 6, 1000, 8000, true, true, false},
      {"type 7 is left alone and plays on", 7, 1000, 8000, true, true, true},
      {"ENABLE clear", 1, 1000, 8000, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRequest r = Sweep(2000, 6000, 2.0, 48000);
    r.params[4] = {c.type, c.min_rpm, c.max_rpm, 80};
    r.on_throttle = c.on_throttle;
    r.enabled[4] = c.enabled;
    const auto heard = SlotsHeard(r);
    EXPECT_EQ(heard[4], c.heard);
    EXPECT_FALSE(heard[3]);
  }
}

TEST(RenderSweepPlan, TheEditorsRequestSweepsTheSliderPreviewsRange) {
  SoundParamTable params{};
  for (auto& slot : params) slot = {2, 0, 0, 100};
  params[2] = {2, 800, 6500, 100};
  params[5] = {0, 2500, 9000, 100};
  std::array<std::string, kSlotCount> paths;
  const RenderRequest r = SliderSweepRequest(params, paths, {}, "x.wav");
  const RpmRange range = PreviewRange(params, kSliderFloor);
  EXPECT_EQ(r.from_rpm, range.low);
  EXPECT_EQ(r.to_rpm, range.high);
  EXPECT_EQ(r.from_rpm, 1000.0f);
  EXPECT_EQ(r.to_rpm, 9000.0f);
  EXPECT_EQ(r.seconds, 10.0);
  EXPECT_TRUE(r.on_throttle);
  EXPECT_EQ(r.rate, 48000);
}

// The values each pass of a plan hands the bank: those the mixer gives that pass.
PlannedPass ValuesOfPass(const RenderPlan& plan, int64_t pass) {
  const RenderStep* found = nullptr;
  for (const RenderStep& step : plan.steps)
    if (step.first_pass <= pass) found = &step;
  return found ? found->values : PlannedPass{};
}

// The plan a back end plays holds, for every pass, where it starts and exactly what the
// mixer sets at that pass, whatever the direction, rate, throttle or ENABLE boxes.
TEST(RenderPlanOfASweep, EveryPassPlaysTheMixersSettingsOfThatPass) {
  struct Case {
    const char* name;
    float from, to;
    double seconds;
    int rate;
    std::function<void(RenderRequest&)> change;
  };
  const Case cases[] = {
      {"rising", 1000, 8000, 3.0, 48000, [](RenderRequest&) {}},
      {"falling at 44100 Hz", 9000, 1500, 2.5, 44100, [](RenderRequest&) {}},
      {"one speed throughout", 5400, 5400, 1.0, 48000, [](RenderRequest&) {}},
      {"22050 Hz, off throttle, a clear ENABLE box", 1200, 7000, 1.23, 22050,
       [](RenderRequest& r) {
         r.on_throttle = false;
         r.enabled[3] = false;
       }},
      {"slower than one rpm per pass", 3000, 3010, 2.0, 48000, [](RenderRequest&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRequest r = Sweep(c.from, c.to, c.seconds, c.rate);
    r.params = {{{4, 1000, 6000, 100},
                 {4, 4000, 9000, 90},
                 {1, 1000, 9000, 80},
                 {2, 1000, 9000, 70},
                 {3, 1500, 9000, 60},
                 {5, 2000, 8000, 60},
                 {7, 3000, 9000, 50}}};
    r.sound_paths[2] = "slot2.wav";
    r.threads = 3;
    c.change(r);
    const RenderPlan plan = PlanRender(r);
    EXPECT_EQ(plan.frames, RenderFrames(r));
    ASSERT_EQ(plan.passes, RenderPassCount(r));
    EXPECT_EQ(plan.rate, r.rate);
    EXPECT_EQ(plan.threads, 3);
    EXPECT_EQ(plan.out_path, r.out_path);
    EXPECT_EQ(plan.sound_paths[2], "slot2.wav");
    EXPECT_EQ(plan.heard, SlotsHeard(r));
    ASSERT_FALSE(plan.steps.empty());
    EXPECT_EQ(plan.steps.front().first_pass, 0);
    for (size_t i = 1; i < plan.steps.size(); ++i) {
      ASSERT_GT(plan.steps[i].first_pass, plan.steps[i - 1].first_pass);
      // A step begins only where the values change.
      EXPECT_NE(plan.steps[i].values, plan.steps[i - 1].values) << "step " << i;
    }
    for (int64_t pass = 0; pass < plan.passes; ++pass) {
      ASSERT_EQ(plan.PassStart(pass), PassStartFrame(r, pass)) << "pass " << pass;
      ASSERT_EQ(plan.PassEnd(pass), std::min(PassStartFrame(r, pass + 1), plan.frames)) << "pass " << pass;
      const MixSettings mix = PassSettings(r, pass);
      const PlannedPass values = ValuesOfPass(plan, pass);
      for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotSetting& want = mix.by_slot[slot];
        const PlannedSlot& got = values[static_cast<size_t>(slot)];
        ASSERT_EQ(got.left_alone, want.kind == SlotSetting::Kind::LeaveAlone) << "pass " << pass << " slot " << slot;
        if (got.left_alone) continue;
        ASSERT_EQ(got.pitched, want.pitched) << "pass " << pass << " slot " << slot;
        if (want.pitched) {
          ASSERT_EQ(got.frequency, want.frequency) << "pass " << pass << " slot " << slot;
        }
        ASSERT_EQ(got.volume, want.volume) << "pass " << pass << " slot " << slot;
      }
    }
  }
}

// A plan grows with the whole rpm a sweep crosses, not with its length: the longest
// render a request may ask for plans in a few megabytes, as a 10 s one does.
TEST(RenderPlanOfASweep, ALongSweepPlansNoMoreStepsThanItsSpeeds) {
  for (const double seconds : {10.0, 600.0, 86400.0}) {
    SCOPED_TRACE(seconds);
    RenderRequest r = Sweep(1000, 8000, seconds, 48000);
    r.params[2] = {2, 1000, 9000, 80};  // its rate follows the speed
    const RenderPlan plan = PlanRender(r);
    EXPECT_EQ(plan.passes, static_cast<int64_t>(seconds * 100));
    EXPECT_LE(plan.steps.size(), 7001u);
    EXPECT_GE(plan.steps.size(), 1000u) << "the sweep's values change with its speed";
  }
}

// Planning refuses what the render would refuse, before anything is played.
TEST(RenderPlanOfASweep, RefusesWhatTheRequestOrAPassRefuses) {
  RenderRequest no_file = Sweep(1000, 8000, 1.0, 48000);
  no_file.out_path.clear();
  EXPECT_THROW(PlanRender(no_file), Failure);
  EXPECT_THROW(PlanRender(Sweep(1000, 40000, 1.0, 48000)), RenderRefused);
}

// A WAV file's 32-bit sizes hold 1,073,741,814 frames of 16-bit stereo (22,369.6 s at
// 48 kHz): a render up to there is planned as WAV, a frame more as RF64, before any sound.
TEST(RenderPlanOfASweep, PastWhatAWavFileHoldsItIsPlannedAsRf64) {
  const int64_t last_wav_frame = 1'073'741'814;
  const struct {
    int rate;
    double seconds;
    int64_t frames;
    RenderContainer container;
  } cases[] = {
      {48000, 22369.0, 1'073'712'000, RenderContainer::Wav},
      {48000, static_cast<double>(last_wav_frame) / 48000, last_wav_frame, RenderContainer::Wav},
      {48000, static_cast<double>(last_wav_frame + 1) / 48000, last_wav_frame + 1, RenderContainer::Rf64},
      {48000, 22370.0, 1'073'760'000, RenderContainer::Rf64},
      {192000, 86400.0, 16'588'800'000, RenderContainer::Rf64},
      {8000, 86400.0, 691'200'000, RenderContainer::Wav},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    const RenderRequest request = Sweep(1000, 8000, c.seconds, c.rate);
    EXPECT_EQ(RenderDataBytes(request), c.frames * 4);
    const RenderPlan plan = PlanRender(request);
    EXPECT_EQ(plan.frames, c.frames);
    EXPECT_EQ(plan.container, c.container);
  }
}

// A limiter acts on the whole mix: with it, a render mixes on one device whatever it asks.
TEST(RenderPlanOfASweep, TheLimiterMixesOnOneDevice) {
  for (const int threads : {0, 1, 4}) {
    RenderRequest request = Sweep(1000, 8000, 1.0, 48000);
    request.threads = threads;
    EXPECT_EQ(PlanRender(request).threads, threads);
    EXPECT_FALSE(PlanRender(request).limiter);
    request.limiter = true;
    EXPECT_EQ(PlanRender(request).threads, 1);
    EXPECT_TRUE(PlanRender(request).limiter);
  }
}

}  // namespace
}  // namespace vornak
