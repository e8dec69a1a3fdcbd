/*
 * Checks the mixer through what it sends to the sound slots and through its arithmetic. For a
 * pass, slot parameters, control states and engine speed go into a MixerWorld, Mix runs, and the
 * strings left in its log are compared in order. SetRpm has to precede Mix because it also stores
 * the playback rate that pitched slots receive. The volume curve, crossfade step, preview range
 * and tachometer text are called directly with worked values. A refused value surfaces as a
 * Failure that ends the pass, so later slots get no calls.
 */
#include <gtest/gtest.h>

#include "mixer_world.h"
#include "platform/failure.h"

namespace vornak {
namespace {

using test::MixerWorld;
using Calls = std::vector<std::string>;

// Carries no slot number: tests on the whole log put "4 " or the like in front, while ForSlot
// hands back the calls with that prefix removed.
std::string Vol(int mb) { return "volume " + std::to_string(mb); }
std::string Freq(int hz) { return "frequency " + std::to_string(hz); }

TEST(VolumeCurve, AttenuationOfASlotTwoToSixByItsVolume) {
  // The top of the curve is clipped, the bottom is not: 150 gives 0 just as 100 does, but -50 goes
  // out as -10047, below the -10000 used for silence. Volume 0 gives -3374, so it is quieter but
  // not silenced.
  const std::pair<int16_t, int> table[] = {{0, -3374}, {10, -2655}, {25, -1849}, {50, -1028}, {75, -532},
                                           {90, -234}, {95, -116},  {100, 0},    {150, 0},    {-50, -10047}};
  MixerWorld w;
  for (auto [volume, expected] : table) {
    SCOPED_TRACE(volume);
    w.setting.SoundParams[4] = {1, 0, 0, volume};
    w.log.calls.clear();
    if (expected < -10000) {
      // The bank refuses it: the mixer passes the failure up.
      EXPECT_THROW(w.core.SetChannelVolume(4), Failure);
    } else {
      w.core.SetChannelVolume(4);
    }
    // Holds for the refused value too: the log records the call before the failure is thrown.
    EXPECT_EQ(w.log.calls, Calls{"4 " + Vol(expected)});
  }
  EXPECT_EQ(VolumeCurve(6.0f), 0);              // +15.67 is clipped
  EXPECT_THROW(VolumeCurve(1000.0f), Failure);  // does not fit 32 bits
}

TEST(PlaybackFrequency, EngineSpeedToRate) {
  // The rate is 22050 Hz scaled by rpm / 5400 and rounded to the nearest whole number: 500 rpm
  // gives 2041.67, hence 2042, and 1000 rpm gives 4083.33, hence 4083.
  const std::pair<int16_t, int32_t> table[] = {{500, 2042},   {1000, 4083},  {2500, 10208},
                                               {5400, 22050}, {8000, 32667}, {20000, 81667}};
  for (auto [rpm, hz] : table) EXPECT_EQ(PlaybackFrequencyOf(rpm), hz) << rpm;
}

TEST(Crossfade, WorkedStepsTieToEven) {
  // The step is ten times the way through the band, held to 0..10. Exact halves go to the even
  // neighbour: 4100 is 0.5 and gives 0, 4500 is 2.5 and gives 2, 4700 is 3.5 and gives 4.
  const std::pair<int16_t, int> table[] = {{3000, 0}, {4000, 0}, {4100, 0},  {4150, 1}, {4500, 2},
                                           {4700, 4}, {5500, 8}, {6000, 10}, {9000, 10}};
  for (auto [rpm, step] : table) EXPECT_EQ(CrossfadeStep(rpm, 4000, 6000), step) << rpm;
  EXPECT_THROW(CrossfadeStep(5000, 6000, 6000), Failure);    // zero span
  // 32000 - (-2000) is 34000, past the 16-bit limit of 32767, while the span of 8000 still fits.
  EXPECT_THROW(CrossfadeStep(32000, -2000, 6000), Failure);  // a overflows
  EXPECT_THROW(CrossfadeStep(5000, -30000, 6000), Failure);  // b overflows
}

TEST(Crossfade, BothSlotsByStepWithSlotZerosVolume) {
  const int slot0[] = {0, -52, -165, -299, -439, -624, -852, -1154, -1641, -2353, -3374};
  MixerWorld w;
  w.setting.SoundParams[0] = {2, 1000, 6000, 100};
  w.setting.SoundParams[1] = {2, 4000, 9000, 7};  // slot 1's own volume plays no part
  for (int s = 0; s <= 10; ++s) {
    SCOPED_TRACE(s);
    w.SetRpm(static_cast<int16_t>(4000 + 200 * s));
    const int hz = w.state.PlaybackFrequency;
    // The order is part of the rule: slots ascend, and a pitched slot gets its rate before its
    // volume. Slot 0 is still pitched at 6000 because its MaxRpm is inclusive; its faded-out level
    // is -3374, not -10000. The extra parentheses keep the commas inside the braces from splitting
    // the macro's arguments.
    EXPECT_EQ(w.Mix(), (Calls{"0 " + Freq(hz), "0 " + Vol(slot0[s]), "1 " + Freq(hz), "1 " + Vol(slot0[10 - s]),
                              "2 " + Vol(-10000), "3 " + Vol(-10000), "4 " + Vol(-10000), "5 " + Vol(-10000),
                              "6 " + Vol(-10000)}));
  }
}

TEST(Crossfade, ZeroSpanFailsOnlyWhenThePairIsHeard) {
  MixerWorld w;
  w.setting.SoundParams[0] = {0, 1000, 5000, 100};
  w.setting.SoundParams[1] = {0, 5000, 9000, 100};
  // 5000 is both slot 0's MaxRpm and slot 1's MinRpm, so once their types allow it both are in
  // range and the span between them is 0.
  w.SetRpm(5000);
  EXPECT_NO_THROW(w.Mix());
  w.setting.SoundParams[0][kType] = w.setting.SoundParams[1][kType] = 2;
  EXPECT_THROW(w.Mix(), Failure);
}

// Slot 3 over 3000..5000 with volume 50 (-1028), under each type, throttle and speed.
TEST(MixEngineSound, TypeThrottleAndRangeDecideWhatASlotGets) {
  // The pedal entries must stay last, since the loop recognises pedal mode by comparing with
  // kPedal100.
  enum Throttle { kOn, kOff, kPedal100, kPedal240, kPedal250 };
  enum Outcome { kSilent, kVolumeOnly, kPitched };
  struct Case {
    int16_t type;
    Throttle throttle;
    int16_t rpm;
    Outcome outcome;
  };
  // Range ends are inclusive: type 2 sounds at 3000 and 5000 but not at 2999 or 5001. Type 5 has
  // only the lower bound, so 20000 is still heard. Pedal value 240 counts as neither on nor off
  // throttle, which silences types 3 to 6; 100 lets type 3 sound, and 250 lets types 5 and 6
  // sound.
  const Case cases[] = {
      {0, kOn, 4000, kSilent},        {1, kOff, 2000, kVolumeOnly},   {1, kPedal240, 9000, kVolumeOnly},
      {2, kOn, 2999, kSilent},        {2, kOn, 3000, kPitched},       {2, kOff, 5000, kPitched},
      {2, kOn, 5001, kSilent},        {3, kOn, 9000, kPitched},       {3, kOff, 4000, kSilent},
      {3, kPedal100, 4000, kPitched}, {3, kPedal240, 4000, kSilent},  {3, kPedal250, 4000, kSilent},
      {4, kOn, 4000, kPitched},       {4, kOn, 6000, kSilent},        {4, kOff, 4000, kSilent},
      {4, kPedal240, 4000, kSilent},  {5, kOff, 2999, kSilent},       {5, kOff, 3000, kVolumeOnly},
      {5, kOff, 20000, kVolumeOnly},  {5, kOn, 4000, kSilent},        {5, kPedal250, 4000, kVolumeOnly},
      {5, kPedal240, 4000, kSilent},  {6, kOff, 4000, kPitched},      {6, kOff, 6000, kSilent},
      {6, kOn, 4000, kSilent},        {6, kPedal250, 5000, kPitched}, {6, kPedal240, 4000, kSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " throttle " << c.throttle << " rpm " << c.rpm);
    MixerWorld w;
    w.setting.SoundParams[3] = {c.type, 3000, 5000, 50};
    // In pedal mode the slider's buttons do not count.
    w.controls.throttle = c.throttle == kOff ? 1 : 0;
    w.state.PedalMode = c.throttle >= kPedal100;
    w.pedal.PedalValue = c.throttle == kPedal100 ? 100 : c.throttle == kPedal240 ? 240 : 250;
    w.SetRpm(c.rpm);
    w.Mix();
    const Calls expected = c.outcome == kSilent       ? Calls{Vol(-10000)}
                           : c.outcome == kVolumeOnly ? Calls{Vol(-1028)}
                                                      : Calls{Freq(PlaybackFrequencyOf(c.rpm)), Vol(-1028)};
    EXPECT_EQ(w.log.ForSlot(3), expected);
  }
}

TEST(MixEngineSound, TypeOutsideZeroToSixLeavesTheSlotAlone) {
  MixerWorld w;
  for (int16_t type : {7, -1, 32767}) {
    // The range holds 4000 rpm and the volume is full, so the type alone keeps the slot from
    // getting a call.
    w.setting.SoundParams[5] = {type, 0, 20000, 100};
    w.SetRpm(4000);
    w.Mix();
    EXPECT_TRUE(w.log.ForSlot(5).empty()) << type;
    EXPECT_EQ(w.log.ForSlot(6), Calls{Vol(-10000)});  // the next slot is still mixed
  }
}

TEST(MixEngineSound, ClearEnableBoxSilencesButStillPitches) {
  MixerWorld w;
  w.setting.SoundParams[2] = {2, 0, 20000, 100};
  w.setting.SoundParams[4] = {1, 0, 20000, 100};
  w.setting.SoundParams[0] = {2, 1000, 6000, 100};
  w.setting.SoundParams[1] = {2, 4000, 9000, 100};
  // Slot 1 is cleared but slot 0 is not, which shows that silencing one half of the crossfade pair
  // leaves the other half's fade as it was.
  w.controls.enable[2] = w.controls.enable[4] = w.controls.enable[1] = false;
  w.SetRpm(5400);
  w.Mix();
  EXPECT_EQ(w.log.ForSlot(2), (Calls{Freq(22050), Vol(-10000)}));
  EXPECT_EQ(w.log.ForSlot(4), Calls{Vol(-10000)});
  EXPECT_EQ(w.log.ForSlot(1), (Calls{Freq(22050), Vol(-10000)}));
  EXPECT_EQ(w.log.ForSlot(0), (Calls{Freq(22050), Vol(-1154)}));  // crossfade step 7
}

TEST(MixEngineSound, RefusedRateFailsTheWholePass) {
  MixerWorld w;
  w.setting.SoundParams[2] = {2, 0, 32767, 100};
  w.setting.SoundParams[3] = {1, 0, 32767, 100};
  w.SetRpm(32000);  // 130667 Hz is accepted
  EXPECT_NO_THROW(w.Mix());
  // Written past SetRpm because no 16-bit speed reaches this rate: 32767 rpm is only about 133799
  // Hz.
  w.state.PlaybackFrequency = 300000;
  EXPECT_THROW(w.Mix(), Failure);
  // The accepted pass gave slot 3 a volume, so this also relies on Mix starting with an empty log.
  EXPECT_TRUE(w.log.ForSlot(3).empty());  // the pass ended at slot 2
}

TEST(PreviewRange, LowestNonZeroMinAndHighestMax) {
  struct Case {
    std::array<int16_t, 7> min_rpm;
    std::array<int16_t, 7> max_rpm;
    float floor, low, high;
  };
  // The low search starts at 20000 and the high one at 0, and these remain when nothing beats
  // them: all-zero minimums give 20000, even above the high end, and all-negative maximums give 0.
  // The floor is applied to the lowest minimum afterwards, so 800 becomes 1000 under floor 1000
  // but stands under 500. A negative minimum counts as non-zero.
  const Case cases[] = {
      {{800, 900, 0, 0, 0, 0, 0}, {7500, 2, 3, 4, 5, 6, 7}, 1000, 1000, 7500},
      {{2500, 3000, 0, 2600, 0, 0, 0}, {5000, 9000, 0, 0, 0, 0, 0}, 1000, 2500, 9000},
      {{800, 900, 0, 0, 0, 0, 0}, {7500, 0, 0, 0, 0, 0, 0}, 500, 800, 7500},
      {{300, 900, 0, 0, 0, 0, 0}, {7500, 0, 0, 0, 0, 0, 0}, 500, 500, 7500},
      {{0, 0, 0, 0, 0, 0, 0}, {7500, 8000, 0, 0, 0, 0, 0}, 1000, 20000, 8000},
      {{-5, 0, 0, 0, 0, 0, 0}, {-1, -2, -3, -4, -5, -6, -7}, 1000, 1000, 0},
  };
  for (const Case& c : cases) {
    SoundParamTable params{};
    // Type 0 throughout: a slot that would be silent still widens the range.
    for (int s = 0; s < 7; ++s) params[s] = {0, c.min_rpm[s], c.max_rpm[s], 0};
    const RpmRange r = PreviewRange(params, c.floor);
    EXPECT_EQ(r.low, c.low);
    EXPECT_EQ(r.high, c.high);
  }
}

TEST(TachText, TwoExtraSpacesBelowTenThousand) {
  // The number keeps a sign column, blank when positive, and two more spaces go before it below
  // 10000. In -200 the minus fills that column, leaving two spaces instead of three.
  EXPECT_EQ(TachText(5400), "   5400");
  EXPECT_EQ(TachText(9999), "   9999");
  EXPECT_EQ(TachText(10000), " 10000");
  EXPECT_EQ(TachText(12000), " 12000");
  EXPECT_EQ(TachText(-200), "  -200");
}

TEST(WaitSeconds, WaitsOnTheTickCounterAndPumpsOnlyWhenTimeRemains) {
  MixerWorld w;
  for (double t : {0.0, -1.0}) {
    w.host.pumps = 0;
    w.core.WaitSeconds(t);
    EXPECT_EQ(w.host.pumps, 0) << t;
  }
  const int32_t start = w.host.TickCount();
  w.core.WaitSeconds(0.03);
  // Ticks are milliseconds, so 0.03 s must move the counter by at least 30; only a lower bound is
  // checked, as a wait may overrun.
  EXPECT_GE(w.host.TickCount() - start, 30);
  EXPECT_GT(w.host.pumps, 0);
}

}  // namespace
}  // namespace vornak
