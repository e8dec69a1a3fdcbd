#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornak {

// The eight axis values of a joystick state: x, y, z, rx, ry, rz, slider 0, slider 1.
struct JoystickState {
  std::array<int32_t, 8> axes{};
};

// NotAcquired and InputLost mean the device must be acquired again before it can be
// read; a back end without acquiring never reports them. Failed is any other failure.
enum class ReadStatus { Ok, NotAcquired, InputLost, Failed };

// One opened game controller.
class ControllerDevice {
 public:
  virtual ~ControllerDevice() = default;
  // The object type texts of its axes ("GUID_XAxis" .. "GUID_RzAxis", "GUID_Slider"),
  // in the back end's order; nullopt when they cannot be listed.
  virtual std::optional<std::vector<std::string>> AxisTypes() = 0;
  // Every axis reports minimum..maximum afterwards.
  virtual bool SetRange(int32_t minimum, int32_t maximum) = 0;
  virtual bool Acquire() = 0;
  // Fetches fresh values from the device.
  virtual ReadStatus Poll() = 0;
  // Fills `state` with the latest values; axes the device does not have read 0.
  virtual ReadStatus ReadState(JoystickState& state) = 0;
};

// The controllers attached to this machine.
class ControllerSource {
 public:
  virtual ~ControllerSource() = default;
  // (Re)creates the input back end; false on failure. Devices opened earlier stay valid.
  virtual bool Create() = 0;
  // Instance identifiers of the attached controllers; nullopt on failure.
  virtual std::optional<std::vector<std::string>> ListAttached() = 0;
  // Opens a controller by its instance identifier; null on failure.
  virtual std::unique_ptr<ControllerDevice> CreateDevice(const std::string& instance) = 0;
};

}  // namespace vornak
