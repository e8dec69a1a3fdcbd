// The RPM map's values: the mixer's own for every column, the curve and the crossfade
// steps where they fall, the grid's validation shown without a message, and what the
// mixer tells the view it handed to the bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "editor/rpm_map.h"
#include "mixer_world.h"

namespace vornak {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand outside the
// unnamed namespace below; without it a mismatch would print as raw bytes. The strings are indexed
// by the numeric value of Kind, so their order must follow the enumerators.
void PrintTo(const RpmMapCell& c, std::ostream* os) {
  const char* kinds[] = {"left alone", "silenced", "heard", "failed", "not reached"};
  *os << kinds[static_cast<int>(c.kind)];
  if (c.kind == RpmMapCell::Kind::Heard)
    *os << " at " << c.volume << (c.pitched ? " pitched " : " own rate ") << c.frequency;
}

namespace {

using test::MixerWorld;

CrossfadeGains RealGains() { return BuiltInCrossfadeTable(); }

// The volume is a literal from the test, while the frequency comes from the same conversion the
// mixer's inputs use, so these cells pin down kind and volume and take the rpm conversion as
// given.
RpmMapCell Heard(int32_t volume, int16_t rpm) {
  return {RpmMapCell::Kind::Heard, true, volume, PlaybackFrequencyOf(rpm)};
}
RpmMapCell OwnRate(int32_t volume) { return {RpmMapCell::Kind::Heard, false, volume, 0}; }
RpmMapCell Silenced() { return {RpmMapCell::Kind::Silenced, false, 0, 0}; }
RpmMapCell LeftAlone() { return {}; }

// Translates one slot of a mixer pass into the cell the map should show. The failure checks come
// first because by_slot holds a result only for slots before failed_slot: with failed_slot 3,
// slots 0 to 2 are read, 3 is Failed and 4 to 6 are NotReached. A pass without a failure therefore
// needs a failed_slot past the last slot.
RpmMapCell CellOfSetting(const MixSettings& mix, int slot) {
  if (slot > mix.failed_slot) return {RpmMapCell::Kind::NotReached, false, 0, 0};
  if (slot == mix.failed_slot) return {RpmMapCell::Kind::Failed, false, 0, 0};
  const SlotSetting& s = mix.by_slot[slot];
  switch (s.kind) {
    case SlotSetting::Kind::LeaveAlone:
      return LeftAlone();
    case SlotSetting::Kind::Silenced:
      return Silenced();
    case SlotSetting::Kind::Heard:
      return {RpmMapCell::Kind::Heard, s.pitched, s.volume, s.frequency};
  }
  // Reached only by a kind outside the enumerators; it gives the function a value on every path.
  return {};
}

// Spelled out because a value-initialised array would hold false, which means seven clear boxes.
constexpr std::array<bool, kSlotCount> kAllTicked{true, true, true, true, true, true, true};

// Each column is one slider pass: the speed it names, mixed on and off throttle.
TEST(RpmMap, EveryColumnIsTheMixersPassAtItsSpeed) {
  struct Case {
    const char* name;
    SoundParamTable params;
    std::array<bool, kSlotCount> enabled;
    int16_t low, high;  // the axis
  };
  SoundParamTable each_type{};
  for (int s = 0; s < kSlotCount; ++s)
    each_type[s] = {static_cast<int16_t>(s), 1500, static_cast<int16_t>(4000 + 500 * s), 60};
  // Slots 0 and 1 become a pair of one type overlapping from 3000 to 5000. They also set the axis
  // expected below: 1200 is the lowest MinRpm and 8000 the highest MaxRpm in the table.
  each_type[0] = {4, 1200, 5000, 90};
  each_type[1] = {4, 3000, 8000, 20};
  SoundParamTable off_pair = each_type;
  off_pair[0][kType] = off_pair[1][kType] = 6;
  SoundParamTable strange = each_type;
  // Both values lie outside the known types, one on each side. These slots' ranges end inside
  // 1200..8000, so the expected axis stays the same.
  strange[3][kType] = 7;
  strange[5][kType] = -2;
  SoundParamTable all_min_zero = each_type;  // a reversed slider: 20000 down to the highest MaxRpm
  for (auto& p : all_min_zero) p[kMinRpm] = 0;
  std::array<bool, kSlotCount> some_clear = kAllTicked;
  // Clears one slot of the crossfade pair and two outside it, so the pair is also mixed with only
  // one side enabled.
  some_clear[0] = some_clear[2] = some_clear[5] = false;
  const Case cases[] = {
      {"types 0 to 6, pair on throttle", each_type, kAllTicked, 1200, 8000},
      {"pair off throttle", off_pair, kAllTicked, 1200, 8000},
      {"clear ENABLE boxes", each_type, some_clear, 1200, 8000},
      {"types outside 0..6", strange, kAllTicked, 1200, 8000},
      {"all MinRpm 0", all_min_zero, kAllTicked, 8000, 20000},
  };
  const CrossfadeGains gains = RealGains();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 96 steps over 1200..8000 are about 70.8 rpm each, so most columns fall on uneven speeds. The
    // loop below reads each speed back from map.rpm and does not work it out again.
    const RpmMap map = BuildRpmMap(c.params, gains, c.enabled, PreviewRange(c.params, kSliderFloor), 97);
    EXPECT_EQ(map.low, c.low);
    EXPECT_EQ(map.high, c.high);
    ASSERT_EQ(map.Columns(), 97);
    EXPECT_EQ(map.rpm.front(), c.low);
    EXPECT_EQ(map.rpm.back(), c.high);
    EXPECT_TRUE(std::is_sorted(map.rpm.begin(), map.rpm.end()));
    EXPECT_EQ(map.failure, "");
    for (int column = 0; column < map.Columns(); ++column) {
      for (int throttle : {kOnThrottle, kOffThrottle}) {
        MixerInputs in;
        in.EngineRpm = map.rpm[column];
        // Mix takes the frequency as an input of its own beside the speed, so both must be set
        // from the same column or pitched slots would be compared at the wrong rate.
        in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
        in.OnThrottleSelected = throttle == kOnThrottle;
        in.OffThrottleSelected = throttle == kOffThrottle;
        in.Enabled = c.enabled;
        const MixSettings mix = Mix(c.params, gains, in);
        for (int slot = 0; slot < kSlotCount; ++slot) {
          SCOPED_TRACE("slot " + std::to_string(slot) + " throttle " + std::to_string(throttle) + " at " +
                       std::to_string(in.EngineRpm));
          // An assertion that stops the test: a systematic error would otherwise report up to 97
          // columns x 2 throttles x 7 slots for each case.
          ASSERT_EQ(map.At(slot, throttle, column), CellOfSetting(mix, slot));
        }
      }
    }
  }
}

// 81 columns over 1000..9000: one every 100 rpm, so the crossfade's worked steps and
// the range ends land on columns.
TEST(RpmMap, ShowsTheCurveTheRangesAndTheCrossfadeSteps) {
  SoundParamTable p{};
  // Slots 0 and 1 overlap from 4000 to 6000. That span of 2000 rpm in ten steps makes one
  // crossfade step 200 rpm wide.
  p[0] = {2, 1000, 6000, 100};
  p[1] = {2, 4000, 9000, 30};  // slot 1's own Volume plays no part
  p[2] = {2, 1000, 9000, 50};
  p[3] = {3, 2000, 3000, 75};  // on throttle, whatever the speed
  p[4] = {5, 3000, 3500, 25};  // off throttle from 3000 up, at its own rate
  p[5] = {6, 5000, 7000, 90};
  p[6] = {9, 1000, 9000, 100};
  std::array<bool, kSlotCount> enabled = kAllTicked;
  enabled[2] = false;
  const RpmMap map = BuildRpmMap(p, RealGains(), enabled, PreviewRange(p, kSliderFloor), 81);
  ASSERT_EQ(map.Columns(), 81);
  // Exact only for multiples of 100 from 1000 to 9000, which is what the loop after it confirms:
  // 4200 rpm is column 32.
  auto column = [&](int rpm) { return (rpm - 1000) / 100; };
  for (int i = 0; i < 81; ++i) ASSERT_EQ(map.rpm[i], 1000 + 100 * i);

  // Attenuation of the fading slot, from full volume at step 0 to the end of the fade at step 10.
  // The rising slot reads the same list backwards: at step 2 slot 0 has -165 and slot 1 has entry
  // 8, -1641.
  const int32_t slot0_by_step[] = {0, -52, -165, -299, -439, -624, -852, -1154, -1641, -2353, -3374};
  // The step is (rpm - 4000) / 200 with halves going to the even neighbour: 4100 is 0.5 and gives
  // 0, 4500 is 2.5 and gives 2, but 4700 is 3.5 and gives 4, and 5500 is 7.5 and gives 8. Plain
  // rounding up or cutting off would fail here. 3000 lies before the overlap, where slot 0 is at
  // full volume.
  const struct {
    int rpm;
    int step;
  } steps[] = {{3000, 0}, {4000, 0}, {4100, 0}, {4200, 1}, {4500, 2}, {4700, 4}, {5500, 8}, {6000, 10}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.rpm);
    for (int throttle : {kOnThrottle, kOffThrottle}) {
      EXPECT_EQ(map.At(0, throttle, column(s.rpm)), Heard(slot0_by_step[s.step], static_cast<int16_t>(s.rpm)));
      const RpmMapCell slot1 =
          s.rpm >= 4000 ? Heard(slot0_by_step[10 - s.step], static_cast<int16_t>(s.rpm)) : Silenced();
      EXPECT_EQ(map.At(1, throttle, column(s.rpm)), slot1);
    }
  }
  // One column past slot 0's MaxRpm it is silent, while slot 1 has reached attenuation 0 even
  // though its own Volume is 30.
  EXPECT_EQ(map.At(0, kOnThrottle, column(6100)), Silenced());
  EXPECT_EQ(map.At(1, kOnThrottle, column(9000)), Heard(0, 9000));

  // A clear ENABLE box: heard over its whole range, at silence, still pitched.
  for (int rpm : {1000, 5000, 9000}) EXPECT_EQ(map.At(2, kOnThrottle, column(rpm)), Heard(kSilentVolume, rpm));

  // Both ends of the axis lie outside slot 3's range of 2000..3000, so being heard there shows
  // that type 3 ignores its range. Slot 6 has an unknown type and is not touched at either
  // throttle.
  for (int rpm : {1000, 9000}) {
    SCOPED_TRACE(rpm);
    EXPECT_EQ(map.At(3, kOnThrottle, column(rpm)), Heard(-532, rpm));
    EXPECT_EQ(map.At(3, kOffThrottle, column(rpm)), Silenced());
    EXPECT_EQ(map.At(6, kOnThrottle, column(rpm)), LeftAlone());
    EXPECT_EQ(map.At(6, kOffThrottle, column(rpm)), LeftAlone());
  }
  // Slot 4 starts exactly at its MinRpm of 3000 and is still heard at 9000, far above its MaxRpm
  // of 3500: for type 5 only the lower limit counts.
  EXPECT_EQ(map.At(4, kOffThrottle, column(2900)), Silenced());
  EXPECT_EQ(map.At(4, kOffThrottle, column(3000)), OwnRate(-1849));
  EXPECT_EQ(map.At(4, kOffThrottle, column(9000)), OwnRate(-1849));
  EXPECT_EQ(map.At(4, kOnThrottle, column(3000)), Silenced());
  // Type 6 keeps both limits, and both belong to the range: 5000 and 7000 are heard, while one
  // column further out on either side is silent.
  EXPECT_EQ(map.At(5, kOffThrottle, column(4900)), Silenced());
  EXPECT_EQ(map.At(5, kOffThrottle, column(5000)), Heard(-234, 5000));
  EXPECT_EQ(map.At(5, kOffThrottle, column(7000)), Heard(-234, 7000));
  EXPECT_EQ(map.At(5, kOffThrottle, column(7100)), Silenced());
  EXPECT_EQ(map.At(5, kOnThrottle, column(6000)), Silenced());
}

// Where the pass fails (here a zero crossfade span, which values just inside the
// validation's limits can give once stored), the slot says so and the later slots
// are shown as not set, as the pass ends there.
TEST(RpmMap, AFailingPassMarksItsSlotAndTheSlotsAfterIt) {
  SoundParamTable p{};
  for (auto& s : p) s = {2, 1000, 9000, 50};
  // Slot 0 ends at 5000, exactly where slot 1 begins, so the crossfade span is 5000 - 5000 = 0.
  p[0] = {2, 3000, 5000, 100};
  p[1] = {2, 5000, 9000, 100};
  const RpmMap map = BuildRpmMap(p, RealGains(), kAllTicked, RpmRange{1000, 9000}, 81);
  EXPECT_EQ(map.failure, "zero crossfade span");
  // Columns are 100 rpm apart from 1000, so 4000 rpm is (4000 - 1000) / 100 = 30.
  const int at_2000 = 10, at_4000 = 30, at_7000 = 60;
  EXPECT_EQ(map.At(0, kOnThrottle, at_2000), Silenced());
  EXPECT_EQ(map.At(2, kOnThrottle, at_2000), Heard(-1028, 2000));  // no slot is heard yet in that pass: no failure
  EXPECT_EQ(map.At(0, kOnThrottle, at_4000).kind, RpmMapCell::Kind::Failed);
  EXPECT_EQ(map.At(0, kOffThrottle, at_4000).kind, RpmMapCell::Kind::Failed);
  for (int slot = 1; slot < kSlotCount; ++slot)
    EXPECT_EQ(map.At(slot, kOnThrottle, at_4000).kind, RpmMapCell::Kind::NotReached);
  // Above slot 0's range the pass silences it and goes on, so the failure moves to slot 1, the
  // first slot of the pair in range, and only slots from 2 up are not reached.
  EXPECT_EQ(map.At(0, kOnThrottle, at_7000), Silenced());
  EXPECT_EQ(map.At(1, kOnThrottle, at_7000).kind, RpmMapCell::Kind::Failed);
  EXPECT_EQ(map.At(2, kOnThrottle, at_7000).kind, RpmMapCell::Kind::NotReached);
}

// The map reads the grid's boxes as StoreGrid would store them, without storing, and
// names what the validation would refuse without a message box.
TEST(GridMap, ShowsTheValidationsFindingWithoutAMessage) {
  MixerWorld w;
  for (int s = 0; s < kSlotCount; ++s) w.setting.SoundParams[s] = {2, 1000, 6000, 80};
  w.setting.SoundParams[1] = {2, 4000, 9000, 80};
  w.core.FillGrid();
  const SoundParamTable stored = w.setting.SoundParams;
  struct Case {
    int column, row;
    const char* text;
    const char* problem;
  };
  // Each case breaks one box of an otherwise valid grid. The 6000 for slot 1 meets slot 0's MaxRpm
  // of 6000 and leaves no crossfade span. 99999 does not fit in 16 bits, so the finding has to be
  // made before the number is narrowed.
  const Case cases[] = {
      {kTypeColumn, 2, " 7", "Sound 2 Type is less than 0 or more than 6"},
      {kMinRpmColumn, 3, "30000", "Sound 3 Min RPM is less than 0 or more than 20000"},
      {kMaxRpmColumn, 4, "", "Sound 4 Min RPM is more than Max RPM"},
      {kVolumeColumn, 6, "101", "Sound 6 Volume is less than 0 or more than 100"},
      {kMinRpmColumn, 1, "6000", kCrossfadeMessage},
      {kMaxRpmColumn, 5, "99999", "Sound 5 Max RPM is more than 20000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Kept and put back at the end of the round, so that a case never sees the bad value of the
    // one before it.
    const std::string before = w.controls.BoxText(c.column, c.row);
    w.controls.SetBoxText(c.column, c.row, c.text);
    // ValidateGrid ran on a bad grid in the previous round; clearing the flag lets the check below
    // show that MapOfGrid does not set it.
    w.state.ValidationFailed = false;
    const GridMap shown = w.core.MapOfGrid(20);
    EXPECT_EQ(shown.problem, c.problem);
    EXPECT_EQ(shown.map.Columns(), 0);
    EXPECT_TRUE(w.host.messages.empty());
    EXPECT_FALSE(w.state.ValidationFailed);
    // The box that ValidateGrid reports is the same finding.
    w.core.ValidateGrid();
    ASSERT_EQ(w.host.messages.size(), 1u);
    EXPECT_EQ(w.host.messages[0].text, c.problem);
    w.host.messages.clear();
    w.controls.SetBoxText(c.column, c.row, before);
  }
  // Fractions are cut off, not rounded: 2.5 is read as type 2 and 7000.9 as 7000. The axis still
  // ends at 9000, slot 1's MaxRpm.
  w.controls.SetBoxText(kTypeColumn, 3, " 2.5");
  w.controls.SetBoxText(kMaxRpmColumn, 2, "7000.9");
  const GridMap shown = w.core.MapOfGrid(20);
  EXPECT_EQ(shown.problem, "");
  EXPECT_EQ(shown.values[3][kType], 2);
  EXPECT_EQ(shown.values[2][kMaxRpm], 7000);
  EXPECT_EQ(shown.map.high, 9000);
  EXPECT_EQ(shown.map.Columns(), 20);
  EXPECT_EQ(w.setting.SoundParams, stored);  // nothing stored
}

TEST(GridMap, FollowsTheEnableBoxes) {
  MixerWorld w;
  // Slots 3 and 4 get the same values, so the box cleared below is the only difference between
  // them.
  for (auto& p : w.setting.SoundParams) p = {1, 1000, 6000, 100};
  w.setting.SoundParams[1] = {1, 4000, 9000, 100};
  w.core.FillGrid();
  w.controls.enable[4] = false;
  const GridMap shown = w.core.MapOfGrid(5);
  EXPECT_FALSE(shown.enabled[4]);
  // Five columns over 1000..9000 are 2000 rpm apart. The last two, 7000 and 9000, lie above both
  // slots' MaxRpm of 6000, yet type 1 is heard there too.
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(shown.map.At(4, kOnThrottle, column), OwnRate(kSilentVolume));
    EXPECT_EQ(shown.map.At(3, kOffThrottle, column), OwnRate(0));
  }
}

// The view hears once per filling and once per outermost box change.
TEST(GridMap, TheViewIsToldAfterTheGridChanges) {
  MixerWorld w;
  w.core.FillGrid();
  EXPECT_EQ(w.controls.grid_changes, 1);
  // Changing the text and reporting it with BoxChanged must together add one notice, not two.
  w.controls.SetBoxText(kTypeColumn, 0, " 4");
  w.core.BoxChanged(kTypeColumn, 0);
  EXPECT_EQ(w.controls.grid_changes, 2);
  w.core.BoxChanged(kMaxRpmColumn, 3);
  EXPECT_EQ(w.controls.grid_changes, 3);
}

// The calls a pass made that returned, as the bank log holds them.
PassSent SentFromLog(const std::vector<std::string>& calls, const std::string& refused = "") {
  PassSent sent{};
  for (const auto& call : calls) {
    // The log also holds the call that threw. It did not take effect in the bank, so it must not
    // count as sent.
    if (call == refused) continue;
    std::istringstream in(call);
    int slot = 0;
    std::string what;
    int32_t value = 0;
    // Skips log entries that are not a slot, a word and a number.
    if (!(in >> slot >> what >> value)) continue;
    // Each branch rebuilds the entry and carries over the other half, so frequency and volume may
    // come in either order, and a later value replaces an earlier one.
    if (what == "frequency") sent[slot] = {true, value, sent[slot].volume_set, sent[slot].volume};
    if (what == "volume") sent[slot] = {sent[slot].frequency_set, sent[slot].frequency, true, value};
  }
  return sent;
}

TEST(MixerReport, TheViewLearnsWhatReachedTheBank) {
  struct Case {
    const char* name;
    std::function<void(SoundParamTable&)> edit;
    const char* refused;  // the bank call that throws, if any
    bool fails;
  };
  const Case cases[] = {
      {"every kind of slot",
       [](SoundParamTable& p) {
         p[2] = {2, 1000, 9000, 50};
         p[3] = {7, 1000, 9000, 50};
         p[4] = {1, 1000, 9000, 25};
         p[5] = {3, 1000, 9000, 100};
         p[6] = {6, 1000, 9000, 100};
       },
       "", false},
      {"zero crossfade span",
       [](SoundParamTable& p) {
         p[0] = {2, 1000, 5000, 100};
         p[1] = {2, 5000, 9000, 100};
       },
       "", true},
      {"volume refused",
       [](SoundParamTable& p) {
         // A Volume of -50 works out at -10047, the exact text the refused field below has to
         // match in the log.
         p[3] = {2, 1000, 9000, -50};
       },
       "3 volume -10047", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixerWorld w;
    c.edit(w.setting.SoundParams);
    w.SetRpm(4000);
    // Drops what the setup and SetRpm logged, so that the log holds this one pass.
    w.log.calls.clear();
    if (c.fails)
      EXPECT_THROW(w.core.MixEngineSound(), Failure);
    else
      w.core.MixEngineSound();
    // One report is due even when the pass throws: the view then gets what was sent up to the
    // failure.
    ASSERT_EQ(w.controls.sent.size(), 1u);
    EXPECT_EQ(w.controls.sent[0].first, 4000);
    EXPECT_EQ(w.controls.sent[0].second, SentFromLog(w.log.calls, c.refused));
  }
}

TEST(MixerReport, StopPlayClearsTheView) {
  MixerWorld w;
  w.core.StopPlay();
  EXPECT_EQ(w.controls.cleared, 1);
}

}  // namespace
}  // namespace vornak
