// The A/B comparison's logic over the real grid, mixer and sound bank, with the audio
// device that records what it is told: which setting the grid shows and Done hands back,
// what the bank's two groups are set to, and the arithmetic shown to the user.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "editor/ab_compare.h"
#include "mixer_world.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

using test::MixerWorld;

TEST(GuessChance, IsTheBinomialTailOfRightAnswersByGuessing) {
  struct Case {
    int right, tries;
    double chance;
  };
  const Case cases[] = {
      {0, 0, 1.0},           {1, 1, 0.5},           {0, 5, 1.0},           {10, 10, 1.0 / 1024},
      {7, 10, 176.0 / 1024}, {5, 10, 638.0 / 1024}, {9, 12, 299.0 / 4096}, {60, 100, 0.028443966820490392},
      {11, 10, 0.0},  // more right than tried: never by guessing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.right) + " of " + std::to_string(c.tries));
    EXPECT_NEAR(GuessChance(c.right, c.tries), c.chance, 1e-12);
  }
  EXPECT_EQ(BlindScoreText({10, 7}), "7 of 10 right; guessing scores 7 or more 17.2 % of the time");
  EXPECT_EQ(BlindScoreText({}), "No blind answers yet");
  // A small chance keeps two figures instead of reading as none.
  const std::pair<BlindScore, const char*> small[] = {
      {{12, 12}, "12 of 12 right; guessing scores 12 or more 0.024 % of the time"},
      {{10, 9}, "9 of 10 right; guessing scores 9 or more 1.1 % of the time"},
      {{15, 14}, "14 of 15 right; guessing scores 14 or more 0.049 % of the time"},
      {{20, 20}, "20 of 20 right; guessing scores 20 or more < 0.001 % of the time"},
      {{3, 0}, "0 of 3 right; guessing scores 0 or more 100.0 % of the time"},
  };
  for (const auto& [score, text] : small) EXPECT_EQ(BlindScoreText(score), text);
}

TEST(LoudnessTrims, LowerTheLouderSideByTheDifference) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
    AbTrims trims;
    const char* text;
  };
  const Case cases[] = {
      {-14.0, -20.0, {-600, 0}, "A lowered by 6.0 dB (A -14.0 LUFS, B -20.0 LUFS)"},
      {-20.0, -14.04, {0, -596}, "B lowered by 6.0 dB (A -20.0 LUFS, B -14.0 LUFS)"},
      {-18.0, -18.0, {0, 0}, "A and B as measured (A -18.0 LUFS, B -18.0 LUFS)"},
      {-18.0, -inf, {0, 0}, "A and B as measured (A -18.0 LUFS, B silent)"},
      {nan, -18.0, {0, 0}, "A and B as measured (A silent, B -18.0 LUFS)"},
      {-1.0, -190.0, {-10000, 0}, "A lowered by 100.0 dB (A -1.0 LUFS, B -190.0 LUFS)"},  // no further than silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoudnessTrims(c.a, c.b), c.trims);
    EXPECT_EQ(LoudnessOffsetText(c.a, c.b), c.text);
  }
}

// A grid of seven slots whose recordings are named so that the recording device knows
// their slot, opened as the Loader opens the Editor.
struct AbWorld : MixerWorld {
  ChassisSetting a;
  std::optional<ChassisSetting> done;
  AbWorld() {
    for (int s = 0; s < kSlotCount; ++s) {
      a.SoundParams[s] = {2, 1000, 9000, 100};
      a.SoundFileNames[s] = "rec" + std::to_string(s);
    }
    a.SoundParams[0] = {2, 1000, 5000, 100};
    a.SoundParams[1] = {2, 4000, 9000, 100};
    core.OnDone = [this](const ChassisSetting& s) { done = s; };
    core.Open(EditedCar{}, a);
    core.FillGrid();
  }
  std::string& Volume(int slot) { return controls.texts[kVolumeColumn - 1][slot]; }
  // What FillGrid writes for a value.
  static std::string Shows(int value) { return NumberText(value); }
};

TEST(AbCompare, TheTwoSettingsStayApartThroughEditsAndSwitchesAndDoneTakesTheShownOne) {
  AbWorld w;
  EXPECT_EQ(w.core.ShownSide(), AbSide::A);
  EXPECT_FALSE(w.core.Comparison().compared);
  w.core.CopyAToB();
  w.core.SwitchAB();
  ASSERT_EQ(w.core.ShownSide(), AbSide::B);
  EXPECT_EQ(w.Volume(2), AbWorld::Shows(100));  // B began as A
  w.Volume(2) = "40";
  w.Volume(5) = "70";
  w.core.SwitchAB();  // stores B, shows A
  EXPECT_EQ(w.core.ShownSide(), AbSide::A);
  EXPECT_EQ(w.Volume(2), AbWorld::Shows(100));
  EXPECT_EQ(w.Volume(5), AbWorld::Shows(100));
  EXPECT_EQ(w.core.SettingOf(AbSide::A), w.a);
  EXPECT_EQ(w.core.SettingOf(AbSide::B).SoundParams[2][kVolume], 40);
  EXPECT_EQ(w.core.SettingOf(AbSide::B).SoundParams[5][kVolume], 70);
  w.Volume(3) = "20";  // an edit of A, not yet stored
  w.core.SwitchAB();
  EXPECT_EQ(w.Volume(2), AbWorld::Shows(40));
  EXPECT_EQ(w.Volume(3), AbWorld::Shows(100));
  EXPECT_EQ(w.core.SettingOf(AbSide::A).SoundParams[3][kVolume], 20);
  EXPECT_EQ(&w.core.Setting(), &w.setting);  // the grid's setting is always the shown one

  w.core.Done();
  ASSERT_TRUE(w.done.has_value());
  ChassisSetting b = w.a;
  b.SoundParams[2][kVolume] = 40;
  b.SoundParams[5][kVolume] = 70;
  EXPECT_EQ(*w.done, b);
}

TEST(AbCompare, CopiesReplaceOneSideWhicheverIsShown) {
  struct Case {
    const char* name;
    bool show_b;     // B shown when copying
    bool a_to_b;     // the copy made
    int expected_a;  // slot 2's volume of each afterwards
    int expected_b;
  };
  const Case cases[] = {
      {"A shown, A to B", false, true, 40, 40},
      {"A shown, B to A", false, false, 100, 100},
      {"B shown, A to B", true, true, 40, 40},
      {"B shown, B to A", true, false, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AbWorld w;
    w.Volume(2) = "40";  // A's edit, stored by the switch; B stays at 100
    w.core.SwitchAB();
    if (!c.show_b) w.core.SwitchAB();
    if (c.a_to_b)
      w.core.CopyAToB();
    else
      w.core.CopyBToA();
    EXPECT_EQ(w.core.SettingOf(AbSide::A).SoundParams[2][kVolume], c.expected_a);
    EXPECT_EQ(w.core.SettingOf(AbSide::B).SoundParams[2][kVolume], c.expected_b);
    EXPECT_EQ(w.Volume(2), AbWorld::Shows(c.show_b ? c.expected_b : c.expected_a));  // the grid shows the copy
  }
}

TEST(AbCompare, AGridThatDoesNotValidateStaysShownWithItsMessage) {
  AbWorld w;
  w.Volume(3) = "150";
  w.core.SwitchAB();
  EXPECT_EQ(w.core.ShownSide(), AbSide::A);
  EXPECT_EQ(w.Volume(3), "150");  // left for the user to retype
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].text, "Sound 3 Volume is less than 0 or more than 100");
  w.core.CopyAToB();
  EXPECT_EQ(w.core.SettingOf(AbSide::B), w.a);  // nothing copied
  EXPECT_EQ(w.host.messages.size(), 2u);
}

TEST(AbCompare, TheFirstSwitchLoadsTheSecondGroupAndHearsOnlyTheShownSetting) {
  AbWorld w;
  EXPECT_FALSE(w.bank.GroupLoaded(kOtherGroup));
  w.core.SwitchAB();
  EXPECT_TRUE(w.bank.GroupLoaded(kOtherGroup));
  // The groups changed places: the first is always the shown setting's.
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
  w.core.SwitchAB();
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
}

TEST(AbCompare, BlindHearsEachDrawnSideAndScoresTheAnswers) {
  AbWorld w;
  std::deque<bool> draws = {true, false, false, true, false, true};  // A, B, B, A, B, A
  w.core.DrawSide = [&] {
    EXPECT_FALSE(draws.empty()) << "more draws than the test planned";
    if (draws.empty()) return true;
    const bool a = draws.front();
    draws.pop_front();
    return a;
  };
  w.core.SetBlind(true);  // draws the first X
  const AbSide answers[] = {AbSide::A, AbSide::A, AbSide::B, AbSide::B};
  const AbSide heard[] = {AbSide::A, AbSide::B, AbSide::B, AbSide::A};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(w.core.HeardSide(), heard[i]);
    // A is shown throughout: hearing B is hearing the second group.
    EXPECT_EQ(w.bank.Fader(kShownGroup), heard[i] == AbSide::A ? 0 : kSilentVolume);
    EXPECT_EQ(w.bank.Fader(kOtherGroup), heard[i] == AbSide::B ? 0 : kSilentVolume);
    EXPECT_EQ(w.core.ShownSide(), AbSide::A);
    EXPECT_TRUE(w.core.Comparison().answer_open);
    w.core.AnswerBlind(answers[i]);
    w.core.AnswerBlind(answers[i]);  // one answer per X
    EXPECT_FALSE(w.core.Comparison().answer_open);
    w.core.SwitchAB();  // the next X
  }
  EXPECT_EQ(w.core.Score().tries, 4);
  EXPECT_EQ(w.core.Score().right, 2);
  w.core.SwitchAB();  // drawn, not answered: not counted
  w.core.SetBlind(false);
  EXPECT_EQ(w.core.Comparison().score, BlindScoreText({4, 2}));
  EXPECT_EQ(w.core.HeardSide(), AbSide::A);  // the shown setting again
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
}

TEST(AbCompare, MatchLoudnessLowersTheLouderSideOnlyWhileTicked) {
  AbWorld w;
  // A's sweep measures 6 dB louder than B's, whose slot 2 is quieter.
  int measured = 0;
  w.core.MeasureLoudness = [&](const RenderRequest& r) {
    ++measured;
    return r.params[2][kVolume] == 100 ? -14.0 : -20.0;
  };
  w.core.CopyAToB();
  w.core.SwitchAB();
  w.Volume(2) = "60";
  w.core.SwitchAB();       // A shown
  EXPECT_EQ(measured, 0);  // off by default: nothing measured
  w.core.SetMatchLoudness(true);
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(w.core.Comparison().loudness, "A lowered by 6.0 dB (A -14.0 LUFS, B -20.0 LUFS)");
  EXPECT_EQ(w.bank.Fader(kShownGroup), -600);
  w.core.SwitchAB();  // B shown and heard, at its own level; A is not measured again
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
  w.core.SwitchAB();
  w.core.SetMatchLoudness(false);
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);  // what the simulator plays
  EXPECT_TRUE(w.core.Comparison().loudness.empty());
}

}  // namespace
}  // namespace vornak
