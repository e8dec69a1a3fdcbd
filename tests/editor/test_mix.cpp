// The mixer's rules as a function: one call per case, no bank, no window.
#include <gtest/gtest.h>

#include "editor/mixer.h"

namespace vornak {

void PrintTo(const SlotSetting& s, std::ostream* os) {
  switch (s.kind) {
    case SlotSetting::Kind::LeaveAlone:
      *os << "left alone";
      return;
    case SlotSetting::Kind::Silenced:
      *os << "silenced at " << s.volume;
      return;
    case SlotSetting::Kind::Heard:
      *os << "heard at " << s.volume;
      if (s.pitched) *os << ", pitched to " << s.frequency << " Hz";
      return;
  }
}

namespace {

SlotSetting LeftAlone() { return {}; }
SlotSetting Silenced() { return {SlotSetting::Kind::Silenced, false, 0, kSilentVolume}; }
SlotSetting VolumeOnly(int32_t volume) { return {SlotSetting::Kind::Heard, false, 0, volume}; }
SlotSetting Pitched(int16_t rpm, int32_t volume) {
  return {SlotSetting::Kind::Heard, true, PlaybackFrequencyOf(rpm), volume};
}

CrossfadeGains Gains() { return {1.0f, 0.975f, 0.93f, 0.87f, 0.8f, 0.7f, 0.58f, 0.45f, 0.3f, 0.15f, 0.0f}; }

MixerInputs At(int16_t rpm) {
  MixerInputs in;
  in.EngineRpm = rpm;
  in.PlaybackFrequency = PlaybackFrequencyOf(rpm);
  return in;
}

// Slot 3 over 3000..5000 with Volume 50 (-1028 by the curve); every other slot type 0.
TEST(Mix, EachTypeUnderEachThrottleStateAndSpeed) {
  enum Throttle { kOn, kOff, kPedal100, kPedal240, kPedal250 };
  struct Case {
    int16_t type;
    Throttle throttle;
    int16_t rpm;
    bool enabled;
    SlotSetting expected;
  };
  const Case cases[] = {
      {0, kOn, 4000, true, Silenced()},
      {0, kOff, 4000, true, Silenced()},
      {1, kOn, 2000, true, VolumeOnly(-1028)},
      {1, kOff, 9000, true, VolumeOnly(-1028)},
      {1, kPedal240, 4000, true, VolumeOnly(-1028)},
      {2, kOn, 2999, true, Silenced()},
      {2, kOn, 3000, true, Pitched(3000, -1028)},
      {2, kOff, 5000, true, Pitched(5000, -1028)},
      {2, kOn, 5001, true, Silenced()},
      {3, kOn, 9000, true, Pitched(9000, -1028)},
      {3, kOff, 4000, true, Silenced()},
      {3, kPedal100, 4000, true, Pitched(4000, -1028)},
      {3, kPedal240, 4000, true, Silenced()},
      {3, kPedal250, 4000, true, Silenced()},
      {4, kOn, 4000, true, Pitched(4000, -1028)},
      {4, kOn, 6000, true, Silenced()},
      {4, kOff, 4000, true, Silenced()},
      {5, kOff, 2999, true, Silenced()},
      {5, kOff, 3000, true, VolumeOnly(-1028)},
      {5, kOff, 20000, true, VolumeOnly(-1028)},
      {5, kOn, 4000, true, Silenced()},
      {5, kPedal250, 4000, true, VolumeOnly(-1028)},
      {5, kPedal240, 4000, true, Silenced()},
      {6, kOff, 4000, true, Pitched(4000, -1028)},
      {6, kOff, 6000, true, Silenced()},
      {6, kOn, 4000, true, Silenced()},
      {6, kPedal250, 5000, true, Pitched(5000, -1028)},
      {7, kOn, 4000, true, LeftAlone()},
      {-1, kOff, 4000, true, LeftAlone()},
      // A clear ENABLE box silences a heard slot; a pitched one still follows the engine.
      {2, kOn, 4000, false, Pitched(4000, kSilentVolume)},
      {1, kOn, 4000, false, VolumeOnly(kSilentVolume)},
      {3, kOff, 4000, false, Silenced()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", throttle " << c.throttle << ", rpm " << c.rpm
                                    << (c.enabled ? "" : ", ENABLE clear"));
    SoundParamTable params{};
    params[3] = {c.type, 3000, 5000, 50};
    MixerInputs in = At(c.rpm);
    in.OnThrottleSelected = c.throttle == kOn;
    in.OffThrottleSelected = c.throttle == kOff;
    in.PedalMode = c.throttle >= kPedal100;
    in.PedalValue = c.throttle == kPedal100 ? 100 : c.throttle == kPedal240 ? 240 : 250;
    in.Enabled[3] = c.enabled;
    const MixSettings mix = Mix(params, Gains(), in);
    EXPECT_EQ(mix.failed_slot, kSlotCount);
    EXPECT_EQ(mix.by_slot[3], c.expected);
    for (int slot : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(mix.by_slot[slot], Silenced()) << slot;
  }
}

// Slot 0 fades out and slot 1 in between slot 1's MinRpm 4000 and slot 0's MaxRpm
// 6000, both at slot 0's Volume 100.
TEST(Mix, CrossfadeStepsWithSlotZerosVolume) {
  const int32_t fade[] = {0, -52, -165, -299, -439, -624, -852, -1154, -1641, -2353, -3374};
  SoundParamTable params{};
  params[0] = {2, 1000, 6000, 100};
  params[1] = {2, 4000, 9000, 7};  // its own Volume plays no part
  for (int step = 0; step <= 10; ++step) {
    SCOPED_TRACE(step);
    const auto rpm = static_cast<int16_t>(4000 + 200 * step);
    const MixSettings mix = Mix(params, Gains(), At(rpm));
    EXPECT_EQ(mix.by_slot[0], Pitched(rpm, fade[step]));
    EXPECT_EQ(mix.by_slot[1], Pitched(rpm, fade[10 - step]));
  }
  // Past the band slot 1 stays at full level; slot 0, out of its own range, is silenced.
  const MixSettings above = Mix(params, Gains(), At(7000));
  EXPECT_EQ(above.by_slot[0], Silenced());
  EXPECT_EQ(above.by_slot[1], Pitched(7000, 0));
}

// With no volume to give (a zero crossfade span) the pass ends at that slot, after its
// rate: what MixEngineSound has set when it throws.
TEST(Mix, AZeroCrossfadeSpanEndsThePassAfterTheSlotsRate) {
  SoundParamTable params{};
  params[0] = {2, 1000, 5000, 100};
  params[1] = {2, 5000, 9000, 100};
  params[2] = {1, 0, 0, 100};
  const MixSettings mix = Mix(params, Gains(), At(5000));
  EXPECT_EQ(mix.failed_slot, 0);
  EXPECT_FALSE(mix.failure.empty());
  EXPECT_TRUE(mix.by_slot[0].pitched);
  EXPECT_EQ(mix.by_slot[0].frequency, PlaybackFrequencyOf(5000));
  for (int slot = 1; slot < kSlotCount; ++slot) EXPECT_EQ(mix.by_slot[slot], LeftAlone()) << slot;

  // Unheard, the pair needs no crossfade and nothing fails.
  params[0][kType] = params[1][kType] = 0;
  const MixSettings quiet = Mix(params, Gains(), At(5000));
  EXPECT_EQ(quiet.failed_slot, kSlotCount);
  EXPECT_EQ(quiet.by_slot[2], VolumeOnly(0));
}

}  // namespace
}  // namespace vornak
