#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <filesystem>

#include "test_editor_world.h"
#include "virtual_joystick.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::kRenderRate;
using test::Message;
using test::OneChannel;
using test::Params;

constexpr const char* kProblem = "The selected sound has a problem and can't be played.";

// The engine speeds of the loop's passes, in order.
std::vector<int> Passes(const std::vector<std::string>& trace) {
  std::vector<int> out;
  for (const auto& t : trace)
    if (t.rfind("pass ", 0) == 0) out.push_back(std::stoi(t.substr(5)));
  return out;
}

// The controls of a running preview (slider) or of the idle window.
void ExpectControls(EditorWorld& w, bool running, bool slider) {
  EXPECT_EQ(w.Button("CmdPedalPlay")->isEnabled(), !running);
  EXPECT_EQ(w.Button("CmdSliderPlay")->isEnabled(), !running);
  EXPECT_EQ(w.Button("CmdStopPlay")->isEnabled(), running);
  EXPECT_EQ(w.Button("CmdDone")->isEnabled(), !running);
  EXPECT_EQ(w.Find<QWidget>("Frame1")->isEnabled(), !running);
  const bool slider_on = running && slider;
  EXPECT_EQ(w.Find<QWidget>("Frame2")->isEnabled(), slider_on);
  EXPECT_EQ(w.Scroll()->isEnabled(), slider_on);
  EXPECT_EQ(w.Find<QRadioButton>("OptThrottle_0")->isEnabled(), slider_on);
  EXPECT_EQ(w.Find<QRadioButton>("OptThrottle_1")->isEnabled(), slider_on);
}

// 441 Hz recorded at 22050 Hz: at 5400 rpm (22050 Hz) it sounds at 441 Hz.
double ToneAt(int rpm) { return 441.0 * PlaybackFrequencyOf(static_cast<int16_t>(rpm)) / 22050; }

TEST(SliderPreview, RenderedSoundFollowsTheScrollBar) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  const int speeds[] = {2700, 5400, 8100};
  std::vector<test::Heard> heard;
  std::vector<std::string> tach;
  int pass = 0;
  w.host.on_pump = [&] {
    if (pass == 0) ExpectControls(w, true, true);
    if (pass > 0) {
      heard.push_back(w.Render(0.5));
      tach.push_back(w.Tach());
    }
    if (pass < 3)
      w.Scroll()->setValue(speeds[pass]);
    else
      w.Button("CmdStopPlay")->click();
    ++pass;
  };
  w.Button("CmdSliderPlay")->click();
  ASSERT_EQ(heard.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(speeds[i]);
    EXPECT_NEAR(heard[i].hz, ToneAt(speeds[i]), 2.0);
    EXPECT_GT(heard[i].rms, 0.2);  // full level: volume 100
    EXPECT_EQ(tach[i], TachText(speeds[i]));
  }
  EXPECT_EQ(w.Scroll()->minimum(), 1000);
  EXPECT_EQ(w.Scroll()->maximum(), 9000);
  EXPECT_EQ(w.Scroll()->singleStep(), 100);
  EXPECT_EQ(w.Scroll()->pageStep(), 1000);
  ExpectControls(w, false, true);
  EXPECT_LT(w.Render().rms, 1e-4);  // stopped
  EXPECT_TRUE(w.state.StopRequested);
}

// Every start ramps in from silence to the first pass's volume: no jump to the
// recording's first sample, and the first start after loading is never heard at full
// level or at the recording's own rate before that pass.
TEST(SliderPreview, EveryStartRampsInFromSilenceToTheFirstPassVolume) {
  SoundParamTable p = OneChannel();
  p[2][kVolume] = 50;  // VolumeCurve(3) = -1028: well below full level
  EditorWorld w(p);
  ASSERT_TRUE(w.Open());
  constexpr int kBlock = kRenderRate / 100;  // render as a device mixes, a period at a time
  const int heard_at = kRenderRate / 1000;   // the output limiter's look-ahead
  const double level = 0.5 * std::pow(10.0, -1028 / 2000.0);
  const double own = level * 2 * std::numbers::pi * ToneAt(1000) / kRenderRate;
  for (const char* start : {"the first start after loading", "a second start"}) {
    SCOPED_TRACE(start);
    std::vector<float> stereo;
    int pumps = 0;
    w.host.on_pump = [&] {
      if (++pumps == 2) {  // the first pass has mixed
        for (int b = 0; b < 8; ++b) {
          const std::vector<float> block = w.Device().Render(kBlock);
          stereo.insert(stereo.end(), block.begin(), block.end());
        }
        w.Button("CmdStopPlay")->click();
      }
    };
    w.Button("CmdSliderPlay")->click();
    std::vector<float> left;
    for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    ASSERT_EQ(left.size(), 8u * kBlock);
    EXPECT_EQ(left[heard_at], 0.0f);
    double jump = 0, peak = 0;
    for (size_t n = 1; n < left.size(); ++n) {
      jump = std::max(jump, double(std::fabs(left[n] - left[n - 1])));
      peak = std::max(peak, double(std::fabs(left[n])));
    }
    EXPECT_LE(jump, own + level / (kBlock / 2) + 1e-4);
    EXPECT_NEAR(peak, level, 0.02 * level);  // the pass's volume, never full level
    // At the pass's rate from the start, not the recording's own (441 Hz).
    EXPECT_NEAR(test::Listen(stereo, kRenderRate).hz, ToneAt(1000), 15.0);
    w.Device().Render(4 * kBlock);  // the stop's fade-out
  }
}

TEST(SliderPreview, ThrottleButtonsChooseTheOnOrOffThrottleChannel) {
  SoundParamTable p = OneChannel();
  p[2] = {3, 1000, 9000, 100};  // on throttle: 441 Hz
  p[3] = {6, 1000, 9000, 100};  // off throttle, in range: 1323 Hz
  EditorWorld w(p, {441, 441, 441, 1323, 441, 441, 441});
  ASSERT_TRUE(w.Open());
  std::vector<double> tones;
  int pass = 0;
  w.host.on_pump = [&] {
    if (pass == 0) w.Scroll()->setValue(5400);
    if (pass == 1 || pass == 2) tones.push_back(w.Render(0.5).hz);
    if (pass == 1) w.Find<QRadioButton>("OptThrottle_1")->click();
    if (pass == 2) w.Button("CmdStopPlay")->click();
    ++pass;
  };
  w.Button("CmdSliderPlay")->click();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0], 441, 2);
  EXPECT_NEAR(tones[1], 1323, 3);
}

TEST(SliderPreview, StopPlayDuringAPassLetsThatPassFinish) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  int pass = 0;
  w.host.on_pump = [&] {
    if (++pass == 5) {
      w.Button("CmdStopPlay")->click();
      EXPECT_EQ(w.Tach(), "");
      EXPECT_FALSE(w.Scroll()->isEnabled());
      w.Scroll()->setValue(6000);  // disabled to the user, but the pass still reads it
    }
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_EQ(pass, 5);
  EXPECT_EQ(Passes(w.trace).size(), 5u);
  EXPECT_EQ(w.trace.back(), "pass 6000");
  EXPECT_EQ(w.trace[w.trace.size() - 2], "mix 6000");
  EXPECT_EQ(w.state.EngineRpm, 6000);
  EXPECT_EQ(w.Tach(), "   6000");
  ExpectControls(w, false, true);
}

TEST(SliderPreview, SecondRunStartsWithoutLoadingAndKeepsTheSliderPosition) {
  SoundParamTable p = OneChannel();
  p[2][kMaxRpm] = 15000;
  EditorWorld w(p);
  ASSERT_TRUE(w.Open());
  w.host.on_pump = [&] {
    w.Scroll()->setValue(12000);
    w.Button("CmdStopPlay")->click();
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_EQ(w.Tach(), " 12000");
  EXPECT_TRUE(w.state.SoundsLoaded);
  // A recording removed from disk meanwhile is not noticed: the buffers stay loaded.
  std::filesystem::remove(w.ChassisDir() + "tone2.wav");
  w.host.messages.clear();
  std::string first_tach;
  test::Heard heard;
  w.host.on_pump = [&] {
    first_tach = w.Tach();
    heard = w.Render(0.5);  // the first mix comes in the first pass, after this pump
    w.Button("CmdStopPlay")->click();
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_EQ(first_tach, "   12000");  // the first display always takes the two spaces
  EXPECT_TRUE(w.host.messages.empty());
  EXPECT_GT(heard.rms, 0.1);  // playing from the settings the buffers kept
  EXPECT_NEAR(heard.hz, ToneAt(12000), 3);
}

TEST(SliderPreview, ErrorsEndThePreviewWithItsMessageAndResetNothing) {
  struct Case {
    const char* what;
    int column, row;
    const char* text;
    bool playing;  // the error came after the buffers started
  };
  const Case cases[] = {
      {"a value outside 16 bits", 3, 4, "40000", false},
      {"a zero crossfade span", 2, 1, " 5000", true},
      {"a volume the audio output refuses", 4, 3, "-50", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundParamTable p = OneChannel();
    p[0][kType] = 2;  // the crossfade pair is heard
    p[1][kType] = 2;
    p[3] = {1, 1000, 9000, 50};
    EditorWorld w(p);
    ASSERT_TRUE(w.Open());
    w.Box(c.column, c.row)->setText(c.text);
    w.host.messages.clear();
    w.host.on_pump = [&] { w.Scroll()->setValue(4000); };
    w.Button("CmdSliderPlay")->click();
    EXPECT_EQ(w.host.messages, (std::vector<Message>{{kProblem, Icon::Warning, kDefaultTitle}}));
    ExpectControls(w, true, true);
    EXPECT_EQ(w.Render().rms > 0.05, c.playing);
    w.host.on_pump = nullptr;
    w.Button("CmdStopPlay")->click();
    ExpectControls(w, false, true);
    EXPECT_LT(w.Render().rms, 1e-4);
  }
}

// ---- Pedal preview, driven by a virtual SDL joystick ----

// The raw SDL axis value that reads as `reading` on the 0..255 scale.
int16_t Raw(int reading) { return static_cast<int16_t>(257 * reading - 32768); }

// Slots 0 and 1 cross over 4000..5000 inside 800..7500; the others are silent.
SoundParamTable PedalChassis() {
  SoundParamTable p = Params({0, 1000, 7000, 50});
  p[0] = {2, 800, 5000, 90};
  p[1] = {2, 4000, 7500, 60};
  return p;
}

struct PedalRig {
  test::VirtualJoystick joystick{1};
  EditorWorld w;
  int calibrations = 0;

  // The user presses the pedal to `full` and lets it go to `released` when asked.
  PedalRig(const SoundParamTable& params, int full = 0, int released = 255,
           std::array<int, kSlotCount> cycles = {441, 882, 441, 441, 441, 441, 441})
      : w(params, cycles) {
    joystick.SetAxis(0, Raw(released));
    w.host.on_message = [this, full, released](const Message& m) {
      if (m.text.rfind("Fully depress", 0) == 0) {
        ++calibrations;
        joystick.SetAxis(0, Raw(full));
      } else if (m.text == "Release your throttle pedal or joystick") {
        joystick.SetAxis(0, Raw(released));
      }
    };
  }
  // Holds the pedal at `reading` and runs the preview for `passes` passes, then
  // presses Stop Play (inside the pass's wait).
  void Run(int reading, size_t passes, std::function<void()> at_stop = nullptr) {
    bool set = false;
    w.host.on_pump = [=, this]() mutable {
      if (!set && !w.trace.empty()) {
        joystick.SetAxis(0, Raw(reading));
        set = true;
      }
      if (Passes(w.trace).size() >= passes && w.Button("CmdStopPlay")->isEnabled()) {
        if (at_stop) at_stop();
        w.Button("CmdStopPlay")->click();
      }
    };
    w.Button("CmdPedalPlay")->click();
    w.host.on_pump = nullptr;
  }
};

TEST(PedalPreview, HalfwayPedalAimsBetweenTwoStepsAndAlternates) {
  PedalRig rig(PedalChassis());
  ASSERT_TRUE(rig.w.Open());
  rig.Run(128, 22);  // aims at 127 x 6700/255 + 800 = 4136.9
  EXPECT_EQ(rig.calibrations, 1);
  EXPECT_EQ(rig.w.pedal.PedalCalibration.Released, 255);
  EXPECT_EQ(rig.w.pedal.PedalCalibration.Full, 0);
  EXPECT_EQ(rig.w.pedal.PedalValue, 128);
  std::vector<int> expected;
  for (int k = 1; k <= 16; ++k) expected.push_back(800 + 200 * k);
  for (int k = 0; k < 6; ++k) expected.push_back(k % 2 == 0 ? 4200 : 4000);
  EXPECT_EQ(Passes(rig.w.trace), expected);   // Stop Play in the wait ends the loop at once
  EXPECT_EQ(rig.w.trace.front(), "mix 800");  // mixed once at low before the buffers start
  ExpectControls(rig.w, false, false);
  EXPECT_FALSE(rig.w.state.PedalMode);
}

TEST(PedalPreview, PedalFullyDownReachesHighInCeilSpanOverStepTicks) {
  PedalRig rig(PedalChassis());
  ASSERT_TRUE(rig.w.Open());
  test::Heard heard;
  bool running_controls_checked = false;
  rig.Run(0, 38, [&] {
    heard = rig.w.Render(0.5);
    ExpectControls(rig.w, true, false);
    running_controls_checked = true;
  });
  EXPECT_TRUE(running_controls_checked);
  const std::vector<int> passes = Passes(rig.w.trace);
  ASSERT_EQ(passes.size(), 38u);
  // ceil(6700 / 200) = 34: pass 33 is at 7400, pass 34 is clamped to 7500, and it stays.
  EXPECT_EQ(passes[32], 7400);
  for (size_t i = 33; i < passes.size(); ++i) EXPECT_EQ(passes[i], 7500) << i;
  // At 7500 only slot 1 (882 Hz at 22050 Hz) is in range, at crossfade step 10.
  EXPECT_NEAR(heard.hz, 882.0 * PlaybackFrequencyOf(7500) / 22050, 3);
  EXPECT_GT(heard.rms, 0.05);
}

TEST(PedalPreview, FloorIsFiveHundred) {
  SoundParamTable p = PedalChassis();
  p[0][kMinRpm] = 300;
  PedalRig rig(p);
  ASSERT_TRUE(rig.w.Open());
  rig.Run(255, 1);
  EXPECT_EQ(rig.w.trace.front(), "mix 500");
  EXPECT_EQ(Passes(rig.w.trace), std::vector<int>{500});  // released: the target is low itself
}

TEST(PedalPreview, ReadingOf240SilencesTypesThreeToSixWhileTheSpeedFollows) {
  SoundParamTable p = Params({0, 1000, 7000, 100});
  p[0] = {0, 800, 5000, 100};
  p[3] = {3, 1000, 20000, 100};
  p[4] = {4, 1000, 20000, 100};
  p[5] = {5, 1000, 20000, 100};
  p[6] = {6, 1000, 20000, 100};
  struct Case {
    int reading;
    bool heard;
  };
  for (Case c : {Case{240, false}, Case{100, true}, Case{250, true}}) {
    SCOPED_TRACE(c.reading);
    PedalRig rig(p);
    ASSERT_TRUE(rig.w.Open());
    test::Heard heard;
    rig.Run(c.reading, 8, [&] { heard = rig.w.Render(); });
    EXPECT_EQ(heard.rms > 0.05, c.heard) << heard.rms;
    const std::vector<int> passes = Passes(rig.w.trace);
    EXPECT_GT(*std::max_element(passes.begin(), passes.end()), 800);  // the speed follows the pedal
  }
}

TEST(PedalPreview, ReadingBeyondReleasedAimsAboveLow) {
  PedalRig rig(PedalChassis(), /*full=*/20, /*released=*/250);
  ASSERT_TRUE(rig.w.Open());
  rig.Run(255, 6);  // 5 counts from Released: 5 x 6700/230 + 800 = 945.7
  EXPECT_EQ(Passes(rig.w.trace), (std::vector<int>{1000, 800, 1000, 800, 1000, 800}));
}

TEST(PedalPreview, CalibratesOncePerProgramRunAlsoAfterDoneAndReopening) {
  PedalRig rig(PedalChassis());
  ASSERT_TRUE(rig.w.Open());
  rig.Run(0, 2);
  EXPECT_EQ(rig.calibrations, 1);
  rig.w.Button("CmdDone")->click();
  ASSERT_FALSE(rig.w.editor.IsOpen());
  ASSERT_TRUE(rig.w.Open());
  rig.w.trace.clear();
  rig.Run(0, 3);
  EXPECT_EQ(rig.calibrations, 1);
  EXPECT_EQ(Passes(rig.w.trace), (std::vector<int>{1000, 1200, 1400}));
}

TEST(PedalPreview, NoControllerEndsEveryRunWithThePreviewMessage) {
  EditorWorld w(PedalChassis());
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();
  w.Button("CmdPedalPlay")->click();
  const Message full{"Fully depress your throttle pedal or push your joystick full forward and hold", Icon::Information,
                     "Calibration"};
  const Message release{"Release your throttle pedal or joystick", Icon::Information, "Calibration"};
  auto attempt = [](int n) {
    return Message{
        "Attempt " + std::to_string(n) +
            " of 3 failed.\r\rYour pedal/joystick was not calibrated correctly.\r\rTry calibrating again\r\r",
        Icon::Warning, "Vornak Editor"};
  };
  const Message failed{"Calibration failed, pedal play will not be available in this session.", Icon::Error,
                       "Vornak Editor"};
  const Message problem{kProblem, Icon::Warning, kDefaultTitle};
  EXPECT_EQ(w.host.messages, (std::vector<Message>{full, release, attempt(1), full, release, attempt(2), full, release,
                                                   failed, problem}));
  ExpectControls(w, true, false);
  EXPECT_TRUE(w.state.SoundsLoaded);
  EXPECT_LT(w.Render().rms, 1e-4);  // loaded but never started
  w.Button("CmdStopPlay")->click();

  // The next run skips the calibration but loads the recordings again.
  std::filesystem::remove(w.ChassisDir() + "tone4.wav");
  w.host.messages.clear();
  w.Button("CmdPedalPlay")->click();
  EXPECT_EQ(w.host.messages, (std::vector<Message>{{"Could not load sound.", Icon::Warning, kDefaultTitle}, problem}));
  EXPECT_FALSE(w.bank.SlotLoaded(4));
}

// SDL never reads below 0; a controller that does, at the edge a test cannot reach
// with a real device, stands for a lost calibration.
class NegativeAfterCalibration : public ControllerSource {
 public:
  class Device : public ControllerDevice {
   public:
    std::vector<std::string> AxisTypes() override { return {"GUID_XAxis"}; }
    void SetRange(int32_t, int32_t) override {}
    void Acquire() override {}
    ReadStatus Poll() override { return ReadStatus::Ok; }
    ReadStatus ReadState(JoystickState& state) override {
      const int32_t script[] = {0, 255};  // fully down, released; then -1 for ever
      state.axes[0] = reads < 2 ? script[reads] : -1;
      ++reads;
      return ReadStatus::Ok;
    }
    int reads = 0;
  };
  void Create() override {}
  std::vector<std::string> ListAttached() override { return {"pedal"}; }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string&) override { return std::make_unique<Device>(); }
};

TEST(PedalPreview, NegativeReadingAsksToRecalibrateAndEndsTheProgram) {
  NegativeAfterCalibration source;
  EditorWorld w(PedalChassis(), test::kSameTones, &source);
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();
  EXPECT_THROW(w.editor.Core().PedalPlay(), test::ProgramEnded);
  ASSERT_FALSE(w.host.messages.empty());
  EXPECT_EQ(w.host.messages.back(),
            (Message{"Recalibrate your pedal or joystick by restarting.", Icon::Information, kDefaultTitle}));
  EXPECT_TRUE(w.host.ended);
  EXPECT_EQ(w.host.end_status, kEndedByFailure);
  EXPECT_EQ(w.trace, std::vector<std::string>{"mix 800"});  // no pass got past the reading
}

}  // namespace
}  // namespace vornak
