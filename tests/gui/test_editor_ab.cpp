// A/B in the real Editor on OpenAL Soft's loopback device: the switch heard while the
// slider preview plays, loudness matching measured on real renders, and Done taking the
// setting shown. Keys are sent with Qt Test to whatever has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/rpm_map.h"
#include "gui/rpm_map_widget.h"
#include "platform/numbers.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::Focus;
using test::FocusName;
using test::OneChannel;
using test::OpenActive;
using test::Params;
using test::TabTo;

// The gain the mixer gives slot 2 at `rpm` on throttle with volume `volume`.
double SlotGain(SoundParamTable p, int volume, int16_t rpm) {
  p[2][kVolume] = static_cast<int16_t>(volume);
  const MixSettings mix =
      Mix(p, BuiltInCrossfadeTable(), SliderPassInputs(rpm, 0, {true, true, true, true, true, true, true}));
  return std::pow(10.0, mix.by_slot[2].volume / 2000.0);
}

double Rms(const std::vector<float>& stereo, size_t first, size_t frames) {
  double sum = 0;
  for (size_t i = first; i < first + frames; ++i) sum += double{stereo[2 * i]} * stereo[2 * i];
  return std::sqrt(sum / static_cast<double>(frames));
}

// The largest step between neighbouring frames of the left channel in [first, last).
double LargestStep(const std::vector<float>& stereo, size_t first, size_t last) {
  double step = 0;
  for (size_t i = std::max<size_t>(first, 1); i < last; ++i)
    step = std::max(step, std::fabs(double{stereo[2 * i]} - stereo[2 * (i - 1)]));
  return step;
}

// With the keyboard alone: B made from A, one volume of B lowered, and A, B, A switched
// during Slider Play. The recorded output goes from A's level to B's and back, each
// crossfade over 30 ms, with no step larger than the tone's own and no dip below the
// quieter level (the two groups play in step, so a straight crossfade has no gap).
TEST(AbSwitch, KeyboardAloneMakesBLowersAVolumeAndHearsASwitchedBackAndForthWithoutAClick) {
  const SoundParamTable p = OneChannel();
  EditorWorld w(p, {441, 441, 441, 441, 441, 441, 441});
  OpenActive(w);
  ASSERT_TRUE(TabTo(w.Button("CopyAToB"))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_Return);
  QTest::keyClick(Focus(), Qt::Key_F2);
  ASSERT_EQ(w.Button("ABSwitch")->text(), "B");
  EXPECT_TRUE(w.Button("ABSwitch")->toolTip().contains("F2"));
  ASSERT_TRUE(TabTo(w.Box(kVolumeColumn, 2))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Focus(), "60");
  QTest::keyClick(Focus(), Qt::Key_F2);
  ASSERT_EQ(w.Button("ABSwitch")->text(), "A");
  EXPECT_EQ(w.BoxText(kVolumeColumn, 2), NumberText(100));

  constexpr int kSegment = test::kRenderRate * 3 / 10;  // 0.3 s of each
  std::vector<float> heard;
  std::vector<size_t> switches;  // where each switch's crossfade starts
  int step = 0;
  w.host.on_pump = [&] {
    auto record = [&] {
      const std::vector<float> more = w.Device().Render(kSegment);
      heard.insert(heard.end(), more.begin(), more.end());
    };
    switch (step++) {
      case 0:
        if (TabTo(w.Scroll())) QTest::keyClick(Focus(), Qt::Key_End);  // 9000 rpm
        break;
      case 1:
        w.Device().Render(test::kRenderRate / 10);  // the speed's change settles
        record();
        switches.push_back(heard.size() / 2);
        QTest::keyClick(Focus(), Qt::Key_F2);
        break;
      case 2:
        record();
        switches.push_back(heard.size() / 2);
        QTest::keyClick(Focus(), Qt::Key_F2);
        break;
      case 3:
        record();
        QTest::keyClick(Focus(), Qt::Key_Escape);
        break;
      default:
        w.Button("CmdStopPlay")->click();  // a test that fails still ends
    }
  };
  ASSERT_TRUE(TabTo(w.Button("CmdSliderPlay"))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_Return);
  ASSERT_EQ(switches.size(), 2u);
  ASSERT_EQ(heard.size(), 2u * 3 * kSegment);
  EXPECT_EQ(w.Button("ABSwitch")->text(), "A");
  EXPECT_EQ(w.Scroll()->value(), 9000);  // the speed carried over both switches

  const size_t fade = static_cast<size_t>(std::lround(kSwitchSeconds * test::kRenderRate));
  const size_t settle = 256;  // the output limiter's look-ahead and the tone's own cycle
  const double rms_a = Rms(heard, 0, switches[0]);
  const double rms_b = Rms(heard, switches[0] + fade + settle, switches[1] - switches[0] - fade - settle);
  const double rms_a_again = Rms(heard, switches[1] + fade + settle, kSegment - fade - settle);
  const double expected_ratio = SlotGain(p, 60, 9000) / SlotGain(p, 100, 9000);
  ASSERT_LT(expected_ratio, 0.8);
  EXPECT_GT(rms_a, 0.1);
  EXPECT_NEAR(rms_b / rms_a, expected_ratio, 0.01);
  EXPECT_NEAR(rms_a_again / rms_a, 1.0, 0.01);

  // No click: the tone at A's level makes the largest steps; a jump would be larger.
  const double own_step = LargestStep(heard, 0, switches[0]);
  EXPECT_LE(LargestStep(heard, 1, heard.size() / 2), own_step * 1.02);
  // No gap, and done within the crossfade: every 5 ms lies between the two levels, and
  // 30 ms (and the limiter's look-ahead) after a switch the new level is reached.
  const size_t window = test::kRenderRate / 200;
  for (size_t at = 0; at + window <= heard.size() / 2; at += window / 2) {
    const double r = Rms(heard, at, window);
    ASSERT_GE(r, rms_b * 0.97) << "a dip at frame " << at;
    ASSERT_LE(r, rms_a * 1.03) << "a bump at frame " << at;
  }
  // The level moves in a straight line over the crossfade's 30 ms (heard 1 ms late,
  // the limiter's look-ahead): not at once, and not slower.
  const size_t look_ahead = test::kRenderRate / 1000;
  const size_t two_cycles = 130;  // of the 735 Hz tone
  for (size_t k = 0; k < 2; ++k) {
    const double from = k == 0 ? rms_a : rms_b;
    const double to = k == 0 ? rms_b : rms_a;
    for (const double f : {0.25, 0.5, 0.75}) {
      SCOPED_TRACE("switch " + std::to_string(k) + " at " + std::to_string(f));
      const size_t centre = switches[k] + look_ahead + static_cast<size_t>(f * static_cast<double>(fade));
      EXPECT_NEAR(Rms(heard, centre - two_cycles / 2, two_cycles) / (from + (to - from) * f), 1.0, 0.03);
    }
    EXPECT_NEAR(Rms(heard, switches[k] + fade + settle, window) / to, 1.0, 0.02);
  }
}

// A switch pressed for the first time during Slider Play makes B then: its recordings
// start in step with A's, so the crossfade between two copies of one sound is heard as
// nothing at all, at whatever point of the recording it comes.
TEST(AbSwitch, AComparisonMadeWhilePlayingStartsInStepWithTheSoundHeard) {
  for (const int wait_frames : {4800, 4833, 4866}) {  // the tone's cycle is 65.3 frames at 9000 rpm
    SCOPED_TRACE(wait_frames);
    EditorWorld w(OneChannel());
    ASSERT_TRUE(w.Open());
    std::vector<float> heard;
    size_t switched = 0;
    int step = 0;
    w.host.on_pump = [&] {
      auto record = [&](int frames) {
        const std::vector<float> more = w.Device().Render(frames);
        heard.insert(heard.end(), more.begin(), more.end());
      };
      if (step == 0) w.Scroll()->setValue(9000);
      if (step == 1) {
        w.Device().Render(wait_frames);
        record(test::kRenderRate / 10);
        switched = heard.size() / 2;
        w.Button("ABSwitch")->click();
      }
      if (step == 2) record(test::kRenderRate / 5);
      if (step >= 2) w.Button("CmdStopPlay")->click();
      ++step;
    };
    w.Button("CmdSliderPlay")->click();
    ASSERT_EQ(w.editor.Core().Comparison().ShownSide(), AbSide::B);
    const double level = Rms(heard, 0, switched);
    ASSERT_GT(level, 0.1);
    const size_t window = test::kRenderRate / 200;
    for (size_t at = 0; at + window <= heard.size() / 2; at += window / 2)
      ASSERT_NEAR(Rms(heard, at, window) / level, 1.0, 0.03) << "at frame " << at << ", the switch at " << switched;
    EXPECT_LE(LargestStep(heard, 1, heard.size() / 2), LargestStep(heard, 1, switched) * 1.02);
  }
}

// Two identical settings sound as one through every switch, in the treble too: B's
// recordings run at A's point to the fraction of a sample, whether B was made by the
// switch during the preview or by Copy A to B before it, and whatever blocks the
// output is mixed in. The tone is 9 kHz as heard (5400 Hz recorded at 22050 Hz, pitched
// 5/3), where a copy half a recorded sample behind would dip the crossfade by 0.7 dB.
TEST(AbSwitch, TwoIdenticalSettingsSoundAsOneThroughEverySwitchToTheTreble) {
  struct Case {
    bool copy_first;  // Copy A to B before playing; otherwise the first switch makes B
    int period;       // frames the output is mixed in
  };
  for (const Case c : {Case{false, 256}, Case{false, 2048}, Case{true, 256}, Case{true, 2048}}) {
    // B made at several fractions of a recorded sample: slot 2 moves 49/64 of one per frame.
    for (const int wait_frames : {4800, 4821, 4843}) {
      SCOPED_TRACE(testing::Message() << (c.copy_first ? "copied first" : "made while playing") << ", periods of "
                                      << c.period << ", after " << wait_frames);
      EditorWorld w(OneChannel());
      w.dir.Write(w.ChassisDir() + "tone2.wav", test::SineWav(22050, 5400));
      OpenActive(w);
      if (c.copy_first) w.Button("CopyAToB")->click();
      std::vector<float> heard;
      std::vector<size_t> switches;
      int step = 0;
      w.host.on_pump = [&] {
        auto record = [&](int frames) {
          for (int done = 0; done < frames; done += c.period) {
            const std::vector<float> more = w.Device().Render(c.period);
            heard.insert(heard.end(), more.begin(), more.end());
          }
        };
        if (step == 0) w.Scroll()->setValue(9000);
        if (step == 1) {
          const std::vector<float> more = w.Device().Render(wait_frames);
          heard.insert(heard.end(), more.begin(), more.end());
        }
        if (step >= 1 && step <= 3) {
          record(test::kRenderRate / 10);
          switches.push_back(heard.size() / 2);
          QTest::keyClick(Focus(), Qt::Key_F2);
        }
        if (step == 4) record(test::kRenderRate / 10);
        if (step >= 4) w.Button("CmdStopPlay")->click();
        ++step;
      };
      w.Button("CmdSliderPlay")->click();
      ASSERT_EQ(switches.size(), 3u);
      ASSERT_EQ(w.editor.Core().Comparison().ShownSide(), AbSide::B);
      const double level = Rms(heard, switches[0] - 4800, 4800);
      ASSERT_GT(level, 0.1);
      const size_t window = 96;  // 18 cycles of the tone
      for (const size_t from : switches)
        for (size_t at = from; at < from + test::kRenderRate / 20; at += window / 2)
          ASSERT_NEAR(Rms(heard, at, window) / level, 1.0, 0.01) << "at frame " << at << ", the switch at " << from;
    }
  }
}

// Through the whole Editor, a switch's crossfade lasts 30 ms along one straight line,
// whatever blocks the output is mixed in: slot 2 plays a constant level, and B is A with
// that slot's volume at 60, so the output's level tells the crossfade frame by frame.
TEST(AbSwitch, ASwitchCrossfadesOver30MsAlongOneLineAtEveryMixingPeriod) {
  for (const int period : {240, 1024, 2048}) {
    SCOPED_TRACE(testing::Message() << "periods of " << period);
    const SoundParamTable p = OneChannel();
    EditorWorld w(p);
    w.dir.Write(w.ChassisDir() + "tone2.wav",
                wav::Recording(wav::Encoding::Pcm16, 1, 22050, std::vector<double>(22050, 0.5)));
    OpenActive(w);
    w.Button("CopyAToB")->click();
    w.Button("ABSwitch")->click();
    w.Box(kVolumeColumn, 2)->setText("60");
    w.Button("ABSwitch")->click();
    std::vector<float> heard;
    std::vector<size_t> switches;
    int step = 0;
    w.host.on_pump = [&] {
      auto record = [&](int frames) {
        for (int done = 0; done < frames; done += period) {
          const std::vector<float> more = w.Device().Render(period);
          heard.insert(heard.end(), more.begin(), more.end());
        }
      };
      if (step == 0) w.Scroll()->setValue(9000);
      if (step >= 1 && step <= 2) {
        record(test::kRenderRate / 10);
        switches.push_back(heard.size() / 2);
        QTest::keyClick(Focus(), Qt::Key_F2);
      }
      if (step == 3) record(test::kRenderRate / 10);
      if (step >= 3) w.Button("CmdStopPlay")->click();
      ++step;
    };
    w.Button("CmdSliderPlay")->click();
    ASSERT_EQ(switches.size(), 2u);
    const double level_a = std::fabs(heard[2 * (switches[0] - 1)]);
    const double level_b = level_a * SlotGain(p, 60, 9000) / SlotGain(p, 100, 9000);
    ASSERT_GT(level_a, 0.1);
    const size_t fade = static_cast<size_t>(std::lround(kSwitchSeconds * test::kRenderRate));
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k == 0 ? "A to B" : "B to A");
      const double from = k == 0 ? level_a : level_b, to = k == 0 ? level_b : level_a;
      // Where the level leaves `from` and reaches `to`, and how far it strays from the line.
      size_t first = 0, last = 0;
      double off_line = 0;
      const size_t end = k == 0 ? switches[1] : heard.size() / 2;
      for (size_t n = switches[k]; n < end; ++n) {
        const double share = (std::fabs(heard[2 * n]) - from) / (to - from);
        if (share > 1e-3 && first == 0) first = n;
        if (share < 1 - 1e-3) last = n;
      }
      ASSERT_GT(first, 0u);
      const double frames = double(last - first + 2);
      for (size_t n = first; n <= last; ++n) {
        const double share = (std::fabs(heard[2 * n]) - from) / (to - from);
        off_line = std::max(off_line, std::fabs(share - double(n - first + 1) / frames));
      }
      EXPECT_NEAR(frames, double(fade), 0.1 * fade);  // 30 ms within 3 ms
      EXPECT_LT(off_line, 0.01);
    }
  }
}

// Two tone sets of known level: B's recording is A's at half the amplitude, 6.02 dB
// lower. Matched, the louder A plays lowered by that, and both are heard alike; unticked,
// each plays as the simulator will.
TEST(AbLoudness, MatchingMeasuresTwoToneSetsOfKnownLevelAndPlaysThemAlike) {
  const SoundParamTable p = OneChannel();
  EditorWorld w(p);
  w.dir.Write(w.ChassisDir() + "soft2.wav", test::SineWav(22050, 441, 1.0, 0.25));
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening's word about the pedals
  w.Button("CopyAToB")->click();
  w.Button("ABSwitch")->click();
  // What the sound file picker does for a choice: the name, and the recording loaded.
  w.edited.SoundFileNames[2] = "soft2.wav";
  w.bank.LoadSlot(w.ChassisDir() + "soft2.wav", 2);
  w.Button("ABSwitch")->click();
  ASSERT_EQ(w.editor.Core().Comparison().ShownSide(), AbSide::A);
  ASSERT_EQ(w.editor.Core().Comparison().SettingOf(AbSide::B).SoundFileNames[2], "soft2.wav");

  w.Find<QCheckBox>("MatchLoudness")->setChecked(true);
  const double difference = 20 * std::log10(2.0);
  EXPECT_NEAR(w.bank.Fader(kShownGroup), -difference * 100, 2);
  EXPECT_EQ(w.bank.Fader(kOtherGroup), kSilentVolume);
  EXPECT_TRUE(w.Find<QLabel>("AbStatus")->text().contains("Matched: A lowered by 6.0 dB"))
      << w.Find<QLabel>("AbStatus")->text().toStdString();
  EXPECT_TRUE(w.host.messages.empty()) << w.host.messages.front().text;

  std::vector<double> levels;  // A, B matched; A, B as they are
  int step = 0;
  w.host.on_pump = [&] {
    if (step > 0 && step <= 4) {
      w.Device().Render(test::kRenderRate / 10);  // past the crossfades
      levels.push_back(w.Render(0.3).rms);
    }
    if (step == 0) w.Scroll()->setValue(5400);
    if (step == 1 || step == 3) w.Button("ABSwitch")->click();
    if (step == 2) {
      w.Button("ABSwitch")->click();
      w.Find<QCheckBox>("MatchLoudness")->setChecked(false);
    }
    if (step >= 4) w.Button("CmdStopPlay")->click();
    ++step;
  };
  w.Button("CmdSliderPlay")->click();
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_GT(levels[0], 0.05);
  EXPECT_NEAR(20 * std::log10(levels[0] / levels[1]), 0.0, 0.05);
  EXPECT_NEAR(20 * std::log10(levels[2] / levels[3]), difference, 0.05);
}

// Done hands the Loader the setting shown, and the map outlines the other one's bands.
TEST(AbSwitch, DoneTakesTheShownSettingAndTheMapOutlinesTheOther) {
  for (const bool show_b : {false, true}) {
    SCOPED_TRACE(show_b ? "B shown" : "A shown");
    EditorWorld w(OneChannel());
    ASSERT_TRUE(w.Open());
    const ChassisSetting a = w.edited;
    w.Button("CopyAToB")->click();
    w.Button("ABSwitch")->click();
    w.Box(kVolumeColumn, 2)->setText("60");
    if (!show_b) w.Button("ABSwitch")->click();
    auto* map = w.Find<RpmMapWidget>("RpmMap");
    if (!map) map = w.editor.findChild<RpmMapWidget*>();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->OtherContent().has_value());
    const int column = map->Content().map.Columns() / 2;
    const int32_t shown_volume = map->Content().map.At(2, kOnThrottle, column).volume;
    const int32_t other_volume = map->OtherContent()->map.At(2, kOnThrottle, column).volume;
    EXPECT_EQ(shown_volume > other_volume, !show_b);  // B's 60 is the quieter band

    ChassisSetting b = a;
    b.SoundParams[2][kVolume] = 60;
    w.Button("CmdDone")->click();
    EXPECT_FALSE(w.editor.IsOpen());
    EXPECT_EQ(w.chassis, show_b ? b : a);
    // The next opening starts again from the Loader's setting alone.
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Button("ABSwitch")->text(), "A");
    EXPECT_FALSE(w.editor.Core().Comparison().View().compared);
    EXPECT_EQ(w.bank.Fader(kShownGroup), 0);
    EXPECT_FALSE(w.bank.GroupLoaded(kOtherGroup));
  }
}

// The blind test in the window: the switch names X, the answers open once per X, and
// the score shows when Blind is unticked.
TEST(AbBlind, TheWindowHidesTheSettingAndShowsTheScoreAfter) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  // X of each try and the answer given: right, right, wrong.
  const std::pair<bool, const char*> tries[] = {{true, "AnswerA"}, {false, "AnswerB"}, {false, "AnswerA"}};
  size_t drawn = 0;
  w.editor.Core().Comparison().DrawSide = [&] { return tries[std::min(drawn++, std::size(tries) - 1)].first; };
  auto* blind = w.Find<QCheckBox>("Blind");
  blind->setChecked(true);  // the first X
  for (const auto& [is_a, answer] : tries) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(w.Button("ABSwitch")->text(), "X");
    EXPECT_EQ(w.editor.Core().Comparison().HeardSide(), is_a ? AbSide::A : AbSide::B);
    EXPECT_TRUE(w.Button("AnswerA")->isEnabled());
    EXPECT_TRUE(w.Button("AnswerB")->isEnabled());
    w.Button(answer)->click();
    EXPECT_FALSE(w.Button("AnswerA")->isEnabled());
    if (drawn < std::size(tries)) w.Button("ABSwitch")->click();  // the next X
  }
  blind->setChecked(false);
  EXPECT_EQ(w.Button("ABSwitch")->text(), "A");
  EXPECT_FALSE(w.Button("AnswerA")->isEnabled());
  EXPECT_EQ(w.Find<QLabel>("AbStatus")->text().toStdString(), "Blind: " + BlindScoreText({3, 2}));
}

// The blind test with the keyboard alone: A and B (or Alt+A and Alt+B) answer, the
// focus then waits on the switch, where Space draws the next X; twelve right answers
// score a chance that reads as its value, not 0.0 %. What is heard is named in a badge
// of its own colour, the map's legend names the other setting's outline, and neither
// the score nor the matched loudness makes the map shorter.
TEST(AbBlind, TheKeyboardAnswersTwelveTimesAndTheWindowKeepsTheMapAndSaysWhatIsHeard) {
  EditorWorld w(OneChannel());
  OpenActive(w);
  auto* heard = w.Find<QLabel>("AbHeard");
  auto* status = w.Find<QLabel>("AbStatus");
  auto* map = w.Find<RpmMapWidget>("RpmMap");  // by name: the class has no meta-object of its own
  ASSERT_NE(heard, nullptr);
  ASSERT_NE(map, nullptr);
  const QRect map_before = map->geometry();
  const QSize window_before = w.editor.size();
  EXPECT_EQ(heard->text(), "Hearing A");
  EXPECT_EQ(map->OtherName(), "");  // no comparison: no outline to name
  const QColor colour_a = heard->palette().color(QPalette::Window);

  size_t drawn = 0;
  w.editor.Core().Comparison().DrawSide = [&] { return drawn++ % 3 != 1; };  // A, B, A, A, B, A, ...
  ASSERT_TRUE(TabTo(w.Find<QCheckBox>("Blind"))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_Space);  // the first X
  ASSERT_TRUE(w.Find<QCheckBox>("Blind")->isChecked());
  EXPECT_EQ(heard->text(), "Hearing X");
  EXPECT_EQ(map->OtherName(), "B");
  for (int t = 0; t < 12; ++t) {
    SCOPED_TRACE("try " + std::to_string(t + 1));
    ASSERT_TRUE(w.Button("AnswerA")->isEnabled());
    const bool is_a = w.editor.Core().Comparison().HeardSide() == AbSide::A;
    // Every other answer by the button's own key.
    QTest::keyClick(Focus(), is_a ? Qt::Key_A : Qt::Key_B, t % 2 ? Qt::AltModifier : Qt::NoModifier);
    ASSERT_FALSE(w.Button("AnswerA")->isEnabled()) << "the answer was not taken";
    ASSERT_EQ(FocusName(), "ABSwitch");
    if (t < 11) QTest::keyClick(Focus(), Qt::Key_Space);  // the next X
  }
  ASSERT_TRUE(TabTo(w.Find<QCheckBox>("Blind"))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_Space);
  EXPECT_EQ(status->text().toStdString(), "Blind: 12 of 12 right; guessing scores 12 or more 0.024 % of the time");
  EXPECT_EQ(heard->text(), "Hearing A");

  ASSERT_TRUE(TabTo(w.Find<QCheckBox>("MatchLoudness"))) << FocusName();
  QTest::keyClick(Focus(), Qt::Key_Space);
  EXPECT_TRUE(status->text().contains("\nMatched: ")) << status->text().toStdString();
  QTest::keyClick(Focus(), Qt::Key_F2);
  EXPECT_EQ(heard->text(), "Hearing B");
  EXPECT_NE(heard->palette().color(QPalette::Window), colour_a);
  EXPECT_EQ(map->OtherName(), "A");
  // The two lines of the score and the measure fit where the window kept room for them.
  QApplication::processEvents();
  EXPECT_EQ(w.editor.size(), window_before);
  EXPECT_EQ(map->geometry(), map_before);
  EXPECT_GE(map->height(), map->sizeHint().height());
  EXPECT_GE(status->height(), 2 * status->fontMetrics().lineSpacing());
}

}  // namespace
}  // namespace vornak
