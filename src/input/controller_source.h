#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornak {

// The eight axis values of a joystick state: x, y, z, rx, ry, rz, slider 0, slider 1.
struct JoystickState {
  std::array<int32_t, 8> axes{};
};

// The outcome of a poll or a state read. Kept as a status rather than a Failure because
// the calibration branches on which one it is: NotAcquired and InputLost mean the device
// must be acquired again (a back end without acquiring never reports them), Failed is
// any other failure, which the calibration passes over.
enum class ReadStatus { Ok, NotAcquired, InputLost, Failed };

// One opened game controller. Calls other than Poll and ReadState throw Failure when
// the device refuses them.
class ControllerDevice {
 public:
  virtual ~ControllerDevice() = default;
  // The object type texts of its axes ("GUID_XAxis" .. "GUID_RzAxis", "GUID_Slider"),
  // in the back end's order.
  virtual std::vector<std::string> AxisTypes() = 0;
  // Every axis reports minimum..maximum afterwards.
  virtual void SetRange(int32_t minimum, int32_t maximum) = 0;
  virtual void Acquire() = 0;
  // Fetches fresh values from the device.
  virtual ReadStatus Poll() = 0;
  // Fills `state` with the latest values; axes the device does not have read 0.
  virtual ReadStatus ReadState(JoystickState& state) = 0;
};

// The controllers attached to this machine. Every call throws Failure when the back end
// cannot do it.
class ControllerSource {
 public:
  virtual ~ControllerSource() = default;
  // (Re)creates the input back end. Devices opened earlier stay valid.
  virtual void Create() = 0;
  // Instance identifiers of the attached controllers (none attached: an empty list).
  virtual std::vector<std::string> ListAttached() = 0;
  // Opens a controller by its instance identifier; never null.
  virtual std::unique_ptr<ControllerDevice> CreateDevice(const std::string& instance) = 0;
};

}  // namespace vornak
