#include "backends/sdl_controllers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include "input/pedal_input.h"
#include "platform/failure.h"
#include "recording_host.h"
#include "virtual_joystick.h"

namespace vornak {
namespace {

using test::Message;
using test::RecordingHost;
using test::VirtualJoystick;

constexpr int16_t kReleased = -32768;
constexpr int16_t kPressed = 32767;

struct PedalCase {
  const char* name;
  int axes;
  int moving;  // SDL axis index of the pedal
  int16_t axis_number;
};

// What the test log shows for a case, instead of its bytes.
void PrintTo(const PedalCase& c, std::ostream* out) {
  *out << c.name << " (" << c.axes << " axes, pedal at SDL axis " << c.moving << ", axis number " << c.axis_number
       << ")";
}

class SdlPedal : public ::testing::TestWithParam<PedalCase> {};

// A pedal with only a throttle (or gas, or brake) axis is SDL's axis 0 on Linux; a
// wheel with x..rz and a throttle has it at index 6, a slider.
TEST_P(SdlPedal, CalibratesThroughThePromptsAndReadsUntilUnplugged) {
  const PedalCase& c = GetParam();
  VirtualJoystick joystick(c.axes);
  for (int i = 0; i < c.axes; ++i) joystick.SetAxis(i, 1000);  // the others stay put
  joystick.SetAxis(c.moving, kReleased);

  RecordingHost host;
  SdlControllers source;
  PedalInput pedal(host, source);
  ASSERT_NO_THROW(pedal.InitPedalInput());
  ASSERT_GE(pedal.ControllerCount(), 1u);
  EXPECT_TRUE(host.messages.empty());

  host.on_message = [&](const Message& m) {
    joystick.SetAxis(c.moving, m.text.rfind("Fully depress", 0) == 0 ? kPressed : kReleased);
  };
  pedal.CalibratePedal();
  host.on_message = nullptr;
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_GE(pedal.PedalCalibration.DeviceIndex, 1);
  EXPECT_EQ(pedal.PedalCalibration.AxisNumber, c.axis_number);
  EXPECT_EQ(pedal.PedalCalibration.Released, 0);
  EXPECT_EQ(pedal.PedalCalibration.Full, 255);

  const std::pair<int16_t, int32_t> readings[] = {{kReleased, 0}, {-16384, 64}, {-1, 127},
                                                  {0, 128},       {16384, 191}, {kPressed, 255}};
  for (auto [raw, value] : readings) {
    SCOPED_TRACE(raw);
    joystick.SetAxis(c.moving, raw);
    pedal.ReadPedal();
    EXPECT_EQ(pedal.PedalValue, value);
  }

  joystick.Unplug();
  EXPECT_THROW(pedal.ReadPedal(), Failure);
  EXPECT_EQ(pedal.PedalValue, 255);
  EXPECT_THROW(pedal.ReadPedal(), Failure);
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlPedal,
                         ::testing::Values(PedalCase{"ThrottleOnly", 1, 0, 1}, PedalCase{"ThirdOfThree", 3, 2, 3},
                                           PedalCase{"ThrottleAfterSixAxes", 7, 6, 7},
                                           PedalCase{"EighthAxis", 8, 7, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdlControllers, NamesAtMostEightAxesByIndex) {
  VirtualJoystick joystick(10);
  SdlControllers source;
  ASSERT_NO_THROW(source.Create());
  const std::vector<std::string> list = source.ListAttached();
  ASSERT_FALSE(list.empty());
  auto device = source.CreateDevice(list.back());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->AxisTypes(),
            (std::vector<std::string>{"GUID_XAxis", "GUID_YAxis", "GUID_ZAxis", "GUID_RxAxis", "GUID_RyAxis",
                                      "GUID_RzAxis", "GUID_Slider", "GUID_Slider"}));
  EXPECT_NO_THROW(device->SetRange(0, 255));
  EXPECT_THROW(device->SetRange(255, 255), Failure);
  EXPECT_EQ(device->Poll(), ReadStatus::Ok);
  JoystickState state;
  EXPECT_EQ(device->ReadState(state), ReadStatus::Ok);
  EXPECT_EQ(state.axes, (std::array<int32_t, 8>{128, 128, 128, 128, 128, 128, 128, 128}));

  // Unplugged before it is opened, or with an identifier that names nothing.
  joystick.Unplug();
  EXPECT_THROW(source.CreateDevice(list.back()), Failure);
  EXPECT_THROW(source.CreateDevice("x"), Failure);
  EXPECT_THROW(source.CreateDevice(""), Failure);
  EXPECT_THROW(device->Acquire(), Failure);
  EXPECT_EQ(device->Poll(), ReadStatus::Failed);
  EXPECT_EQ(device->ReadState(state), ReadStatus::Failed);
}

// A controller unplugged between the editor's opening and Pedal Play is skipped.
TEST(SdlControllers, ControllerGoneBeforeCalibrationIsSkipped) {
  auto joystick = std::make_unique<VirtualJoystick>(2);
  RecordingHost host;
  SdlControllers source;
  PedalInput pedal(host, source);
  ASSERT_NO_THROW(pedal.InitPedalInput());
  joystick.reset();
  pedal.CalibratePedal();
  EXPECT_EQ(host.messages.size(), 9u);
  EXPECT_EQ(pedal.PedalCalibration, PedalCalibrationRecord{});
  EXPECT_THROW(pedal.ReadPedal(), Failure);
}

// Ctrl-C in the terminal that started the tool must still end it.
TEST(SdlControllers, LeavesTheInterruptHandlerAlone) {
  // std::signal gives the handler in force as it sets another; the old one goes straight back.
  const auto before = std::signal(SIGINT, SIG_DFL);
  std::signal(SIGINT, before);
  SdlControllers source;
  ASSERT_NO_THROW(source.Create());
  const auto after = std::signal(SIGINT, before);
  EXPECT_EQ(after, before);
}

// A device may outlive the source that opened it without touching a stopped SDL.
TEST(SdlControllers, DeviceOutlivesItsSource) {
  VirtualJoystick joystick(1);
  std::unique_ptr<ControllerDevice> device;
  {
    SdlControllers source;
    ASSERT_NO_THROW(source.Create());
    const std::vector<std::string> list = source.ListAttached();
    ASSERT_FALSE(list.empty());
    device = source.CreateDevice(list.back());
    ASSERT_TRUE(device);
  }
  joystick.SetAxis(0, kPressed);
  EXPECT_EQ(device->Poll(), ReadStatus::Ok);
  JoystickState state;
  EXPECT_EQ(device->ReadState(state), ReadStatus::Ok);
  EXPECT_EQ(state.axes[0], 65535);  // the full range until SetRange narrows it
}

}  // namespace
}  // namespace vornak
