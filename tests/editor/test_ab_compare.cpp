// The A/B comparison's logic over the real grid, mixer and sound bank, with the audio
// device that records what it is told: which setting the grid shows and Done hands back,
// what the bank's two groups are set to, and the arithmetic shown to the user.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "editor/ab_comparison.h"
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

// Seven slots whose recordings are named so that the recording device knows their slot.
ChassisSetting SevenSlots() {
  ChassisSetting a;
  for (int s = 0; s < kSlotCount; ++s) {
    a.SoundParams[s] = {2, 1000, 9000, 100};
    a.SoundFileNames[s] = "rec" + std::to_string(s);
  }
  a.SoundParams[0] = {2, 1000, 5000, 100};
  a.SoundParams[1] = {2, 4000, 9000, 100};
  return a;
}

// The comparison on its own: the real grid, mixer and sound bank (over the device that
// records what it is told) and the controls as plain values; no Editor, no preview.
struct AbWorld {
  test::RecordingHost host;
  EditorState state;
  test::AudioLog log;
  SoundBank bank{host, [this] { return std::make_unique<test::RecordingDevice>(log); }};
  test::NoControllers source;
  PedalInput pedal{host, source};
  test::MixerControls controls{log};
  std::vector<std::string>* trace = nullptr;
  EditedCar car;
  ChassisSetting setting;  // the Editor's: the shown one
  Grid grid{setting, state, host, controls};
  AbComparison ab{setting, car, state, bank, host, controls, grid, mixer};
  Mixer mixer{setting, ab.Playback(), state, bank, pedal, controls, trace};
  const ChassisSetting a = SevenSlots();

  AbWorld() {
    bank.InitSoundBank();
    for (int16_t s = 0; s < kSlotCount; ++s) bank.LoadSlot("s" + std::to_string(s), s);
    Open();
  }
  // As the Editor opens on `a`.
  void Open() {
    setting = a;
    ab.Open(a);
    grid.FillGrid();
  }
  std::string& Volume(int slot) { return controls.texts[kVolumeColumn - 1][slot]; }
  // What FillGrid writes for a value.
  static std::string Shows(int value) { return NumberText(value); }
};

// The same seven slots opened in the Editor, as the Loader opens it.
struct EditorAbWorld : MixerWorld {
  const ChassisSetting a = SevenSlots();
  std::optional<ChassisSetting> done;
  EditorAbWorld() {
    core.OnDone = [this](const ChassisSetting& s) { done = s; };
    core.Open(EditedCar{}, a);
    core.FillGrid();
  }
  AbComparison& ab = core.Comparison();
  std::string& Volume(int slot) { return controls.texts[kVolumeColumn - 1][slot]; }
};

TEST(AbCompare, TheTwoSettingsStayApartThroughEditsAndSwitchesAndDoneTakesTheShownOne) {
  EditorAbWorld w;
  EXPECT_EQ(w.ab.ShownSide(), AbSide::A);
  EXPECT_FALSE(w.ab.View().compared);
  w.ab.CopyAToB();
  w.ab.SwitchAB();
  ASSERT_EQ(w.ab.ShownSide(), AbSide::B);
  EXPECT_EQ(w.Volume(2), NumberText(100));  // B began as A
  w.Volume(2) = "40";
  w.Volume(5) = "70";
  w.ab.SwitchAB();  // stores B, shows A
  EXPECT_EQ(w.ab.ShownSide(), AbSide::A);
  EXPECT_EQ(w.Volume(2), NumberText(100));
  EXPECT_EQ(w.Volume(5), NumberText(100));
  EXPECT_EQ(w.ab.SettingOf(AbSide::A), w.a);
  EXPECT_EQ(w.ab.SettingOf(AbSide::B).SoundParams[2][kVolume], 40);
  EXPECT_EQ(w.ab.SettingOf(AbSide::B).SoundParams[5][kVolume], 70);
  w.Volume(3) = "20";  // an edit of A, not yet stored
  w.ab.SwitchAB();
  EXPECT_EQ(w.Volume(2), NumberText(40));
  EXPECT_EQ(w.Volume(3), NumberText(100));
  EXPECT_EQ(w.ab.SettingOf(AbSide::A).SoundParams[3][kVolume], 20);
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
    w.ab.SwitchAB();
    if (!c.show_b) w.ab.SwitchAB();
    if (c.a_to_b)
      w.ab.CopyAToB();
    else
      w.ab.CopyBToA();
    EXPECT_EQ(w.ab.SettingOf(AbSide::A).SoundParams[2][kVolume], c.expected_a);
    EXPECT_EQ(w.ab.SettingOf(AbSide::B).SoundParams[2][kVolume], c.expected_b);
    EXPECT_EQ(w.Volume(2), AbWorld::Shows(c.show_b ? c.expected_b : c.expected_a));  // the grid shows the copy
  }
}

TEST(AbCompare, AGridThatDoesNotValidateStaysShownWithItsMessage) {
  AbWorld w;
  w.Volume(3) = "150";
  w.ab.SwitchAB();
  EXPECT_EQ(w.ab.ShownSide(), AbSide::A);
  EXPECT_EQ(w.Volume(3), "150");  // left for the user to retype
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].text, "Sound 3 Volume is less than 0 or more than 100");
  w.ab.CopyAToB();
  EXPECT_EQ(w.ab.SettingOf(AbSide::B), w.a);  // nothing copied
  EXPECT_EQ(w.host.messages.size(), 2u);
}

TEST(AbCompare, TheFirstSwitchLoadsTheSecondGroupAndHearsOnlyTheShownSetting) {
  AbWorld w;
  EXPECT_FALSE(w.bank.GroupLoaded(kOtherGroup));
  w.ab.SwitchAB();
  EXPECT_TRUE(w.bank.GroupLoaded(kOtherGroup));
  // The groups changed places: the first is always the shown setting's.
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
  w.ab.SwitchAB();
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
}

TEST(AbCompare, BlindHearsEachDrawnSideAndScoresTheAnswers) {
  AbWorld w;
  std::deque<bool> draws = {true, false, false, true, false, true};  // A, B, B, A, B, A
  w.ab.DrawSide = [&] {
    EXPECT_FALSE(draws.empty()) << "more draws than the test planned";
    if (draws.empty()) return true;
    const bool a = draws.front();
    draws.pop_front();
    return a;
  };
  w.ab.SetBlind(true);  // draws the first X
  const AbSide answers[] = {AbSide::A, AbSide::A, AbSide::B, AbSide::B};
  const AbSide heard[] = {AbSide::A, AbSide::B, AbSide::B, AbSide::A};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(w.ab.HeardSide(), heard[i]);
    // A is shown throughout: hearing B is hearing the second group.
    EXPECT_EQ(w.bank.Fader(kShownGroup), heard[i] == AbSide::A ? 0 : kSilentVolume);
    EXPECT_EQ(w.bank.Fader(kOtherGroup), heard[i] == AbSide::B ? 0 : kSilentVolume);
    EXPECT_EQ(w.ab.ShownSide(), AbSide::A);
    EXPECT_TRUE(w.ab.View().answer_open);
    w.ab.AnswerBlind(answers[i]);
    w.ab.AnswerBlind(answers[i]);  // one answer per X
    EXPECT_FALSE(w.ab.View().answer_open);
    w.ab.SwitchAB();  // the next X
  }
  EXPECT_EQ(w.ab.Score().tries, 4);
  EXPECT_EQ(w.ab.Score().right, 2);
  w.ab.SwitchAB();  // drawn, not answered: not counted
  w.ab.SetBlind(false);
  EXPECT_EQ(w.ab.View().score, BlindScoreText({4, 2}));
  EXPECT_EQ(w.ab.HeardSide(), AbSide::A);  // the shown setting again
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
}

TEST(AbCompare, MatchLoudnessLowersTheLouderSideOnlyWhileTicked) {
  AbWorld w;
  // A's sweep measures 6 dB louder than B's, whose slot 2 is quieter.
  int measured = 0;
  w.ab.MeasureLoudness = [&](const RenderRequest& r) {
    ++measured;
    return r.params[2][kVolume] == 100 ? -14.0 : -20.0;
  };
  w.ab.CopyAToB();
  w.ab.SwitchAB();
  w.Volume(2) = "60";
  w.ab.SwitchAB();         // A shown
  EXPECT_EQ(measured, 0);  // off by default: nothing measured
  w.ab.SetMatchLoudness(true);
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(w.ab.View().loudness, "A lowered by 6.0 dB (A -14.0 LUFS, B -20.0 LUFS)");
  EXPECT_EQ(w.bank.Fader(kShownGroup), -600);
  w.ab.SwitchAB();  // B shown and heard, at its own level; A is not measured again
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
  w.ab.SwitchAB();
  w.ab.SetMatchLoudness(false);
  EXPECT_EQ(w.bank.Fader(kShownGroup), 0);  // what the simulator plays
  EXPECT_TRUE(w.ab.View().loudness.empty());
}

// A second opening of the Editor starts from nothing: the last one's B, sides, blind
// score and loudness figures are gone, and matching measures the new opening again.
TEST(AbCompare, AnOpeningForgetsTheLastOnesComparison) {
  AbWorld w;
  int measured = 0;
  w.ab.MeasureLoudness = [&](const RenderRequest&) { return -14.0 - measured++; };
  w.ab.DrawSide = [] { return false; };  // B every time
  w.Volume(2) = "40";
  w.ab.SwitchAB();  // B shown
  w.ab.SetMatchLoudness(true);
  w.ab.SetBlind(true);
  w.ab.AnswerBlind(AbSide::B);
  w.ab.SetBlind(false);
  ASSERT_EQ(w.ab.Score().right, 1);
  ASSERT_EQ(measured, 2);
  ASSERT_TRUE(w.ab.MapOfOther(20).has_value());

  w.Open();
  EXPECT_EQ(w.ab.ShownSide(), AbSide::A);
  EXPECT_EQ(w.ab.HeardSide(), AbSide::A);
  EXPECT_EQ(w.ab.SettingOf(AbSide::B), w.a);
  EXPECT_FALSE(w.ab.View().compared);
  EXPECT_FALSE(w.ab.View().match_loudness);
  EXPECT_TRUE(w.ab.View().score.empty());
  EXPECT_EQ(w.ab.Score().tries, 0);
  EXPECT_EQ(w.ab.Playback().other, nullptr);
  EXPECT_FALSE(w.ab.MapOfOther(20).has_value());
  w.ab.SetMatchLoudness(true);
  EXPECT_EQ(measured, 4);  // both sides again, not the last opening's figures
}

// A comparison made while a preview plays starts the second group at once and gives it
// its first pass before it is heard; made while idle, it only loads it.
TEST(AbCompare, AComparisonMadeDuringAPreviewStartsTheSecondGroupWithItsFirstPass) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "idle");
    AbWorld w;
    w.ab.SetPlaying(playing);
    w.log.calls.clear();
    w.ab.CopyAToB();
    int loads = 0, plays = 0, volumes = 0;
    for (const std::string& call : w.log.calls) {
      loads += call.starts_with("load ") && call.find("/rec") != std::string::npos;
      plays += call.ends_with(" play");
      volumes += call.find(" volume ") != std::string::npos;
    }
    EXPECT_EQ(loads, kSlotCount);
    EXPECT_EQ(plays, playing ? kSlotCount : 0);
    // The pass mixes both groups: seven volumes each.
    EXPECT_EQ(volumes, playing ? 2 * kSlotCount : 0);
    EXPECT_TRUE(w.bank.GroupLoaded(kOtherGroup));
  }
}

}  // namespace
}  // namespace vornak
