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

enum class ReadStatus { Ok, NotAcquired, InputLost, Failed };

// One opened game controller.
class ControllerDevice {
 public:
  virtual ~ControllerDevice() = default;
  // The object type texts of its axes ("GUID_XAxis" .. "GUID_Slider"); nullopt when
  // they cannot be listed.
  virtual std::optional<std::vector<std::string>> AxisTypes() = 0;
  // Every axis reports 0..255 afterwards.
  virtual bool SetRange(int32_t minimum, int32_t maximum) = 0;
  virtual bool Acquire() = 0;
  virtual ReadStatus Poll() = 0;
  virtual ReadStatus ReadState(JoystickState& state) = 0;
};

// The controllers attached to this machine.
class ControllerSource {
 public:
  virtual ~ControllerSource() = default;
  // (Re)creates the input back end; false on failure.
  virtual bool Create() = 0;
  // Instance identifiers of the attached controllers; nullopt on failure.
  virtual std::optional<std::vector<std::string>> ListAttached() = 0;
  // Opens a controller by its instance identifier; null on failure.
  virtual std::unique_ptr<ControllerDevice> CreateDevice(const std::string& instance) = 0;
};

}  // namespace vornak
