// Bands and levels proposed from the recordings, checked against what they promise: no
// recording pitched further than the limit from its own speed, neighbouring bands of
// one throttle state overlapping where the limit lets them, the crossfade pair in the
// mixer's order, and every levelled slot heard through the mixer's curve at one loudness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "../app/demo_folders.h"
#include "backends/recording_facts_file.h"
#include "editor/proposals.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak {
namespace {

EngineSpeed At(double rpm) {
  EngineSpeed s;
  s.firing_hz = FiringHzAtRpm(rpm, 4);
  s.rpm = rpm;
  s.confidence = 1;
  return s;
}

SoundParamTable Table(std::array<int16_t, kSlotCount> types) {
  SoundParamTable t{};
  for (int slot = 0; slot < kSlotCount; ++slot) t[slot] = {types[slot], 1000, 2000, 80};
  t[1][kMinRpm] = 1500;
  return t;
}

// What a band proposal promises, checked from the outside.
void ExpectBandsKeepTheirPromise(const SoundParamTable& today, const std::array<EngineSpeed, kSlotCount>& speeds,
                                 const BandProposal& p) {
  const double limit = p.limit;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const BandProposal::Slot& s = p.by_slot[slot];
    EXPECT_EQ(p.values[slot][kType], today[slot][kType]);
    EXPECT_EQ(p.values[slot][kVolume], today[slot][kVolume]);
    if (!s.proposed) {
      EXPECT_EQ(p.values[slot][kMinRpm], today[slot][kMinRpm]);
      EXPECT_EQ(p.values[slot][kMaxRpm], today[slot][kMaxRpm]);
      EXPECT_FALSE(s.note.empty()) << "a slot left as it is says why";
      continue;
    }
    ASSERT_TRUE(speeds[slot].rpm);
    const double own = *speeds[slot].rpm;
    EXPECT_EQ(p.values[slot][kMinRpm], s.min_rpm);
    EXPECT_EQ(p.values[slot][kMaxRpm], s.max_rpm);
    // Every speed of the band keeps the recording within the limit of its own speed.
    EXPECT_GE(s.min_rpm / own, 1 - limit - 1e-9);
    EXPECT_LE(s.max_rpm / own, 1 + limit + 1e-9);
    EXPECT_LT(s.min_rpm, s.max_rpm);
    EXPECT_GE(s.min_rpm, 0);
    EXPECT_LE(s.max_rpm, 20000);
  }
  // Neighbours of one throttle state by their speeds overlap unless the limit forbids it.
  for (const bool on : {true, false}) {
    std::vector<int> heard;
    for (int slot = 0; slot < kSlotCount; ++slot)
      if (p.by_slot[slot].proposed && (on ? BandedOnThrottle(today[slot][kType]) : BandedOffThrottle(today[slot][kType])))
        heard.push_back(slot);
    std::stable_sort(heard.begin(), heard.end(), [&](int a, int b) { return *speeds[a].rpm < *speeds[b].rpm; });
    if (heard.empty()) continue;
    const double lowest = *speeds[heard.front()].rpm;
    const double highest = *speeds[heard.back()].rpm;
    EXPECT_LE(p.by_slot[heard.front()].min_rpm, std::max(0.0, std::ceil(lowest * (1 - limit))) + 0)
        << "the lowest band reaches down as far as the limit allows";
    EXPECT_GE(p.by_slot[heard.back()].max_rpm, std::min(20000.0, std::floor(highest * (1 + limit))));
    for (size_t k = 0; k + 1 < heard.size(); ++k) {
      const int a = heard[k];
      const int b = heard[k + 1];
      SCOPED_TRACE("neighbours " + std::to_string(a) + " and " + std::to_string(b));
      const bool reachable = *speeds[a].rpm * (1 + limit) >= *speeds[b].rpm * (1 - limit) + 1;
      const bool overlap = p.by_slot[b].min_rpm < p.by_slot[a].max_rpm;
      if (reachable) {
        EXPECT_TRUE(overlap);
      } else {
        EXPECT_FALSE(overlap);
        EXPECT_NE(p.by_slot[a].note.find("no recording covers"), std::string::npos) << p.by_slot[a].note;
      }
    }
  }
  // The mixer's crossfade: slot 1 comes in below where slot 0 ends.
  if (p.by_slot[0].proposed && p.by_slot[1].proposed) {
    EXPECT_LE(*speeds[0].rpm, *speeds[1].rpm);
    EXPECT_LT(p.values[1][kMinRpm], p.values[0][kMaxRpm]);
  }
}

// A car whose recordings hold known speeds: a crossfade pair on throttle, a third band
// above it, three off throttle of which two are too far apart to meet, and a type 2
// heard in both states.
struct KnownCar {
  SoundParamTable today = Table({4, 4, 4, 6, 6, 1, 2});
  std::array<EngineSpeed, kSlotCount> speeds{At(2500), At(4500), At(7000), At(3000), At(6500), At(5400), At(9000)};
};

TEST(ProposeBands, ACarOfKnownSpeedsGetsTheBandsItsSpeedsGive) {
  const KnownCar car;
  const BandProposal p = ProposeBands(car.today, car.speeds);
  ExpectBandsKeepTheirPromise(car.today, car.speeds, p);
  struct Band {
    bool proposed;
    int min_rpm;
    int max_rpm;
  };
  const Band expected[kSlotCount] = {
      {true, 1750, 3250},   // 2500 -30 %, up to its +30 %
      {true, 3150, 5850},   // from 4500 -30 %: the crossfade 3150..3250
      {true, 4900, 9000},   // 7000 -30 %, up to the next recording's own speed
      {true, 2100, 3900},   // off throttle alone below a gap to 4550
      {true, 4550, 8450},   // 6500 ±30 %, the next one coming in at its own speed
      {false, 1000, 2000},  // type 1: no band
      {true, 6500, 11700},  // on throttle from 7000, off throttle from 6500
  };
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(p.by_slot[slot].proposed, expected[slot].proposed);
    EXPECT_EQ(p.values[slot][kMinRpm], expected[slot].min_rpm);
    EXPECT_EQ(p.values[slot][kMaxRpm], expected[slot].max_rpm);
  }
  EXPECT_NE(p.by_slot[3].note.find("no recording covers 3900..4550 rpm off throttle within 30 %"), std::string::npos)
      << p.by_slot[3].note;
}

TEST(ProposeBands, TheLimitIsTheUsersAndEveryLimitKeepsThePromise) {
  const KnownCar car;
  for (const double limit : {0.05, 0.1, 0.3, 0.5, 0.9}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const BandProposal p = ProposeBands(car.today, car.speeds, limit);
    EXPECT_DOUBLE_EQ(p.limit, limit);
    ExpectBandsKeepTheirPromise(car.today, car.speeds, p);
  }
  // A narrower limit gives narrower bands; at 10 % the pair's 2500 and 4500 rpm cannot
  // crossfade, and the pair keeps today's bands rather than fail the grid's rule.
  const BandProposal narrow = ProposeBands(car.today, car.speeds, 0.1);
  EXPECT_EQ(narrow.values[2][kMinRpm], 6300);
  EXPECT_EQ(narrow.values[2][kMaxRpm], 7700);
  EXPECT_FALSE(narrow.by_slot[0].proposed);
  EXPECT_NE(narrow.by_slot[0].note.find("cannot crossfade within 10 %"), std::string::npos) << narrow.by_slot[0].note;
  EXPECT_EQ(ProposeBands(car.today, car.speeds, 0.5).values[0][kMinRpm], 1250);
}

TEST(ProposeBands, SlotsWithoutASpeedOrABandKeepTodaysAndSayWhy) {
  struct Case {
    const char* name;
    std::array<int16_t, kSlotCount> types;
    std::array<EngineSpeed, kSlotCount> speeds;
    int slot;
    const char* note;
  };
  EngineSpeed ambiguous;
  ambiguous.ambiguous = true;
  ambiguous.candidates = {{100, 3000, 0.5}, {200, 6000, 0.45}};
  EngineSpeed no_cylinders;
  no_cylinders.firing_hz = 150;
  const EngineSpeed none;
  const std::array<EngineSpeed, kSlotCount> all = {At(3000), At(5000), At(4000), At(4000),
                                                   At(4000), At(4000), At(4000)};
  auto with = [&](int slot, EngineSpeed s) {
    auto speeds = all;
    speeds[static_cast<size_t>(slot)] = s;
    return speeds;
  };
  const Case cases[] = {
      {"ambiguous", {4, 4, 4, 4, 4, 4, 4}, with(3, ambiguous), 3, "ambiguous (3000 rpm or 6000 rpm)"},
      {"no cylinder count", {4, 4, 4, 4, 4, 4, 4}, with(3, no_cylinders), 3, "cylinder count is not known"},
      {"no engine", {4, 4, 4, 4, 4, 4, 4}, with(3, none), 3, "no engine speed"},
      {"never heard", {0, 0, 0, 4, 4, 4, 4}, all, 2, "never heard"},
      {"pitched everywhere", {4, 4, 3, 4, 4, 4, 4}, all, 2, "type 3"},
      {"own rate", {4, 4, 4, 4, 5, 4, 4}, all, 4, "own rate"},
      {"pair reversed", {4, 4, 4, 4, 4, 4, 4}, with(0, At(6000)), 0, "faster engine than slot 1"},
      {"pair half known", {4, 4, 4, 4, 4, 4, 4}, with(1, none), 0, "proposed together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundParamTable today = Table(c.types);
    const BandProposal p = ProposeBands(today, c.speeds);
    ExpectBandsKeepTheirPromise(today, c.speeds, p);
    EXPECT_FALSE(p.by_slot[c.slot].proposed);
    EXPECT_NE(p.by_slot[c.slot].note.find(c.note), std::string::npos) << p.by_slot[c.slot].note;
    EXPECT_TRUE(p.Any()) << "the others are still proposed";
  }
}

// What a level proposal promises: each levelled slot heard through the mixer's curve at
// its band's middle within half a curve step of one loudness (the pair's mean for slots
// 0 and 1, which share slot 0's VOLUME), the quietest at full volume, and the step the
// difference from today's.
void ExpectLevelsKeepTheirPromise(const SoundParamTable& today, const std::array<std::optional<double>, kSlotCount>& lufs,
                                  const LevelProposal& p) {
  ASSERT_TRUE(p.target_lufs);
  const double target = *p.target_lufs;
  bool someone_at_full = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const LevelProposal::Slot& s = p.by_slot[slot];
    if (!s.proposed) {
      if (slot > 1) {
        EXPECT_EQ(p.values[slot][kVolume], today[slot][kVolume]);
      }
      continue;
    }
    const double heard = *lufs[slot] + HeardAttenuation(p.values, slot) / 100.0;
    const double before = *lufs[slot] + HeardAttenuation(today, slot) / 100.0;
    ASSERT_TRUE(s.heard_lufs);
    EXPECT_NEAR(*s.heard_lufs, heard, 1e-9);
    EXPECT_NEAR(s.step_db, heard - before, 1e-9);
    EXPECT_GE(p.values[slot][kVolume], 0);
    EXPECT_LE(p.values[slot][kVolume], 100);
    if (p.values[slot][kVolume] == 100) someone_at_full = true;
    if (slot > 1 && p.values[slot][kVolume] > 0) {
      EXPECT_NEAR(heard, target, 0.5);
    } else if (slot > 1) {
      EXPECT_GE(heard, target - 0.5) << "too loud for the curve";
    }
  }
  EXPECT_EQ(p.values[1][kVolume], p.values[0][kVolume]) << "slot 1's box mirrors slot 0's";
  if (p.by_slot[0].proposed && p.by_slot[1].proposed) {
    const double mean = (*p.by_slot[0].heard_lufs + *p.by_slot[1].heard_lufs) / 2;
    EXPECT_NEAR(mean, target, 0.5);
  }
  EXPECT_TRUE(someone_at_full) << "the quietest sets the loudness at full volume";
}

TEST(ProposeLevels, SevenChannelsOfKnownLoudnessReachOneLoudness) {
  SoundParamTable today = Table({4, 4, 4, 6, 6, 1, 2});
  today[0] = {4, 1750, 3250, 60};
  today[1] = {4, 3150, 5850, 60};
  // Slot 5 is louder than the curve can bring down to the quietest, slot 4.
  const std::array<std::optional<double>, kSlotCount> lufs = {-14.0, -18.0, -20.0, -9.5, -30.0, 5.0, -28.0};
  const LevelProposal p = ProposeLevels(today, lufs);
  ExpectLevelsKeepTheirPromise(today, lufs, p);
  EXPECT_NEAR(*p.target_lufs, -30.0, 1e-9);
  EXPECT_EQ(p.values[4][kVolume], 100);
  EXPECT_EQ(p.values[5][kVolume], 0);
  EXPECT_GT(*p.by_slot[5].heard_lufs, -30.0 + 1);
}

TEST(ProposeLevels, ThePairSharesSlotZerosVolumeAndUnheardSlotsKeepTheirs) {
  SoundParamTable today = Table({2, 2, 0, 4, 9, 6, 3});
  today[0] = {2, 2000, 4000, 90};
  today[1] = {2, 3000, 6000, 40};
  const std::array<std::optional<double>, kSlotCount> lufs = {-20.0, -16.0, -20.0, -22.0, -20.0, std::nullopt, -24.0};
  const LevelProposal p = ProposeLevels(today, lufs);
  ExpectLevelsKeepTheirPromise(today, lufs, p);
  EXPECT_FALSE(p.by_slot[2].proposed);
  EXPECT_NE(p.by_slot[2].note.find("never heard"), std::string::npos);
  EXPECT_FALSE(p.by_slot[4].proposed);
  EXPECT_NE(p.by_slot[4].note.find("left alone"), std::string::npos);
  EXPECT_FALSE(p.by_slot[5].proposed);
  EXPECT_NE(p.by_slot[5].note.find("not known"), std::string::npos);
  EXPECT_NEAR(*p.target_lufs, -24.0, 1e-9) << "slot 6 at full volume is the quietest";
  EXPECT_EQ(p.values[6][kVolume], 100);
  // The pair's mean is -18 LUFS: brought down about 6 dB from full volume.
  EXPECT_NEAR((*p.by_slot[0].heard_lufs + *p.by_slot[1].heard_lufs) / 2, -24.0, 0.5);
  EXPECT_EQ(DecibelStepText(p.by_slot[6].step_db), DecibelStepText(-HeardAttenuation(today, 6) / 100.0));
}

TEST(ProposeLevels, StepsAreShownInDecibels) {
  struct Case {
    double db;
    const char* text;
  };
  for (const Case& c : {Case{0, "0.0 dB"}, Case{-0.04, "0.0 dB"}, Case{3.46, "+3.5 dB"}, Case{-12, "-12.0 dB"}})
    EXPECT_EQ(DecibelStepText(c.db), c.text);
}

// Two demo cars as the demo writer makes them, each recording's engine speed (at four
// cylinders) and loudness measured as the Editor and the command line measure them.
TEST(ProposalsOnDemoFolders, TwoDemoCarsGetBandsAndLevelsThatKeepThePromise) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  for (const Selection car : {Selection{0, 0}, Selection{1, 1}}) {
    SCOPED_TRACE("mod " + std::to_string(car.ModIndex) + " car " + std::to_string(car.CarIndex));
    const ChassisSetting setting = ParseProfile(ReadFileBytes(ProfilePath(sim, car)));
    std::array<EngineSpeed, kSlotCount> speeds;
    std::array<std::optional<double>, kSlotCount> lufs;
    int with_speed = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const RecordingFacts facts = AnalyseRecordingFile(ChassisSoundDir(sim, car) + setting.SoundFileNames[slot], 4);
      speeds[slot] = facts.speed;
      lufs[slot] = facts.lufs;
      if (facts.speed.rpm) ++with_speed;
    }
    EXPECT_GE(with_speed, 4);
    const BandProposal bands = ProposeBands(setting.SoundParams, speeds);
    ExpectBandsKeepTheirPromise(setting.SoundParams, speeds, bands);
    const LevelProposal levels = ProposeLevels(bands.values, lufs);
    ExpectLevelsKeepTheirPromise(bands.values, lufs, levels);
  }
}

}  // namespace
}  // namespace vornak
