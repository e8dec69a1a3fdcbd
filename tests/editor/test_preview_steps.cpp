#include <gtest/gtest.h>

#include "mixer_world.h"

namespace vornak {
namespace {

using test::MixerWorld;
using Calls = std::vector<std::string>;

// EditorControl numbers as the log writes them.
std::string On(EditorControl c) { return "control " + std::to_string(static_cast<int>(c)) + " on"; }
std::string Off(EditorControl c) { return "control " + std::to_string(static_cast<int>(c)) + " off"; }
using C = EditorControl;

struct StepsWorld : MixerWorld {
  StepsWorld() {
    for (int s = 0; s < kSlotCount; ++s) setting.SoundFileNames[s] = "s" + std::to_string(s);
    setting.SoundParams[2] = {2, 1000, 9000, 100};
    core.FillGrid();
    host.pump_log = &log.calls;  // each pump in its place among the steps, by its kind
    host.clock = 1000;
    log.calls.clear();
  }
  Calls Loads() {
    Calls out;
    for (int s = 0; s < kSlotCount; ++s) {
      out.push_back(std::to_string(s) + " stop");  // the buffer loaded before
      out.push_back("load " + core.Car().SoundDir() + "s" + std::to_string(s));
    }
    return out;
  }
  // One mixing pass with only slot 2 heard.
  static Calls Pass(int rpm) {
    Calls out = {"0 volume -10000", "1 volume -10000", "2 frequency " + std::to_string(PlaybackFrequencyOf(rpm)),
                 "2 volume 0"};
    for (int s = 3; s < kSlotCount; ++s) out.push_back(std::to_string(s) + " volume -10000");
    return out;
  }
};

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PreviewSteps, SliderPlayAndStopPlayRunTheirStepsInOrder) {
  StepsWorld w;
  int pumps = 0;
  w.host.on_pump = [&] {
    if (++pumps == 2) {
      w.controls.scroll = 5400;
      w.core.StopPlay();
    }
  };
  w.core.SliderPlay();
  const Calls running = {Off(C::CmdPedalPlay), Off(C::CmdSliderPlay), On(C::CmdStopPlay),
                         Off(C::CmdDone),      On(C::OptThrottle0),   On(C::OptThrottle1),
                         On(C::HScroll1),      Off(C::Frame1),        On(C::Frame2)};
  const Calls start = {"range 1000 9000 100 1000",
                       "tach '   1000'",
                       "0 play",
                       "1 play",
                       "2 play",
                       "3 play",
                       "4 play",
                       "5 play",
                       "6 play"};
  Calls stop;
  for (int s = 0; s < kSlotCount; ++s) stop.push_back(std::to_string(s) + " stop");
  stop = stop +
         Calls{Off(C::CmdStopPlay),  On(C::CmdPedalPlay), On(C::CmdSliderPlay), On(C::CmdDone), Off(C::OptThrottle0),
               Off(C::OptThrottle1), Off(C::HScroll1),    On(C::Frame1),        Off(C::Frame2), "tach ''"};
  // The first pass serves what is pending; every later one waits for the next event,
  // since without one it would repeat the last pass exactly. The first pass's tachometer text is the one already shown,
  // so it is not sent again. The pass under way when Stop Play ran still reads the slider, mixes and shows it.
  EXPECT_EQ(w.log.calls, running + w.Loads() + start + Calls{"pump pending"} + StepsWorld::Pass(1000) + Calls{"pump"} +
                             stop + StepsWorld::Pass(5400) + Calls{"tach '   5400'"});
  EXPECT_TRUE(w.state.StopRequested);
  EXPECT_TRUE(w.state.SoundsLoaded);

  // The second run loads nothing and starts from the slider's position.
  w.log.calls.clear();
  pumps = 1;
  w.core.SliderPlay();
  EXPECT_EQ(Calls(w.log.calls.begin() + 9, w.log.calls.begin() + 11),
            (Calls{"range 1000 9000 100 1000", "tach '   5400'"}));
}

TEST(PreviewSteps, PedalPlaySetsItsControlsLoadsAndStopsBeforeStartingWithoutTravel) {
  StepsWorld w;
  w.core.PedalPlay();
  const Calls running = {Off(C::CmdPedalPlay), Off(C::CmdSliderPlay), On(C::CmdStopPlay), Off(C::CmdDone),
                         Off(C::Frame1)};
  EXPECT_EQ(w.log.calls, running + w.Loads());  // nothing started, nothing mixed
  ASSERT_FALSE(w.host.messages.empty());
  EXPECT_EQ(w.host.messages.back(),
            (test::Message{"The selected sound has a problem and can't be played.", Icon::Warning, kDefaultTitle}));
  EXPECT_TRUE(w.pedal_play.PedalCalibrated);
  EXPECT_TRUE(w.state.PedalMode);  // nothing is reset until Stop Play
}

TEST(PreviewSteps, PedalPlayStartsAtLowMixedOnceBeforeTheBuffersStart) {
  StepsWorld w;
  w.pedal_play.PedalCalibrated = true;
  w.pedal.PedalCalibration.Released = 255;
  w.pedal.PedalCalibration.Full = 0;  // travel, but no controller behind it: the first read fails
  w.core.PedalPlay();
  const Calls running = {Off(C::CmdPedalPlay), Off(C::CmdSliderPlay), On(C::CmdStopPlay), Off(C::CmdDone),
                         Off(C::Frame1)};
  Calls plays;
  for (int s = 0; s < kSlotCount; ++s) plays.push_back(std::to_string(s) + " play");
  // Floor 500 lets the lowest MinRpm 1000 stand. The pass starts with a pump that does
  // not wait: the pass's waiting is its tick at the end.
  EXPECT_EQ(w.log.calls,
            running + w.Loads() + Calls{"tach '   1000'"} + StepsWorld::Pass(1000) + plays + Calls{"pump pending"});
  EXPECT_EQ(w.host.pumps, 1);
  EXPECT_EQ(w.host.messages, (std::vector<test::Message>{{"The selected sound has a problem and can't be played.",
                                                          Icon::Warning, kDefaultTitle}}));
  EXPECT_FALSE(w.state.StopRequested);
  EXPECT_TRUE(w.state.PedalMode);
}

// A pedal that calibrates at once (fully down 0, released 255) and is then held fully
// down: the controller edge, where the core meets the back end.
class HeldDownPedal : public ControllerSource {
 public:
  class Device : public ControllerDevice {
   public:
    std::vector<std::string> AxisTypes() override { return {"GUID_XAxis"}; }
    void SetRange(int32_t, int32_t) override {}
    void Acquire() override {}
    ReadStatus Poll() override { return ReadStatus::Ok; }
    ReadStatus ReadState(JoystickState& state) override {
      state.axes[0] = m_reads++ == 1 ? 255 : 0;
      return ReadStatus::Ok;
    }

   private:
    int m_reads = 0;
  };
  void Create() override {}
  std::vector<std::string> ListAttached() override { return {"pedal"}; }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string&) override { return std::make_unique<Device>(); }
};

TEST(PreviewSteps, PedalPassPumpsWithoutWaitingThenWaitsInTheEventLoopUntilItsTick) {
  StepsWorld w;
  HeldDownPedal source;
  PedalInput pedal(w.host, source);
  ASSERT_NO_THROW(pedal.InitPedalInput());
  EditorCore core(w.state, w.pedal_play, w.bank, pedal, w.host, w.controls);
  core.Open(w.core.Car(), w.setting);
  int pumps = 0;
  w.host.on_pump = [&] {
    if (++pumps == 4) core.StopPlay();  // in the second pass's wait
  };
  w.log.calls.clear();
  core.PedalPlay();
  ASSERT_EQ(pedal.PedalCalibration.Full, 0);
  ASSERT_EQ(pedal.PedalCalibration.Released, 255);
  const Calls running = {Off(C::CmdPedalPlay), Off(C::CmdSliderPlay), On(C::CmdStopPlay), Off(C::CmdDone),
                         Off(C::Frame1)};
  Calls plays, stop;
  for (int s = 0; s < kSlotCount; ++s) {
    plays.push_back(std::to_string(s) + " play");
    stop.push_back(std::to_string(s) + " stop");
  }
  stop = stop +
         Calls{Off(C::CmdStopPlay),  On(C::CmdPedalPlay), On(C::CmdSliderPlay), On(C::CmdDone), Off(C::OptThrottle0),
               Off(C::OptThrottle1), Off(C::HScroll1),    On(C::Frame1),        Off(C::Frame2), "tach ''"};
  // The clock stands at 1000 until a wait moves it to that wait's deadline: each tick
  // ends 30 ms after the last, and Stop Play inside the wait ends the loop right after it.
  const Calls expected = running + w.Loads() + Calls{"tach '   1000'"} + StepsWorld::Pass(1000) + plays +
                         Calls{"pump pending"} + StepsWorld::Pass(1200) + Calls{"tach '   1200'", "wait until 1030"} +
                         Calls{"pump pending"} + StepsWorld::Pass(1400) + Calls{"tach '   1400'", "wait until 1060"} +
                         stop;
  EXPECT_EQ(w.log.calls, expected);
  EXPECT_EQ(w.host.messages.size(), 2u);  // the two calibration prompts, nothing else
}

}  // namespace
}  // namespace vornak
