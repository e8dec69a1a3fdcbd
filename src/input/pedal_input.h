#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/controller_source.h"
#include "platform/host.h"

namespace vornak {

struct PedalCalibrationRecord {
  int16_t DeviceIndex = 0;  // 1..n in Controllers; 0 until an axis qualified
  int16_t AxisNumber = 0;   // 1..8; 0 until an axis qualified
  int32_t Released = 0;
  int32_t Full = 0;
  bool operator==(const PedalCalibrationRecord&) const = default;
};

// Controller discovery, pedal calibration and reading; one instance per program run.
class PedalInput {
 public:
  PedalInput(Host& host, ControllerSource& source);

  // Lists the attached controllers. When the back end fails, shows its message and
  // then throws the back end's Failure on to the editor's opening.
  void InitPedalInput();
  // Asks the user to press and release the pedal, up to three passes.
  void CalibratePedal();
  // Reads the calibrated axis into PedalValue. Throws Failure when it cannot be read.
  void ReadPedal();

  PedalCalibrationRecord PedalCalibration;
  int32_t PedalValue = 0;  // latest reading of the calibrated axis
  // The last successful state read of any controller; a failed read leaves it as it was.
  JoystickState JoystickStateRecord{};

  size_t ControllerCount() const { return m_list.size(); }

 private:
  Host& m_host;
  ControllerSource& m_source;
  std::vector<std::string> m_list;                               // ControllerList
  std::vector<std::unique_ptr<ControllerDevice>> m_controllers;  // Controllers, entry i-1

  using AxisReadings = std::vector<std::array<int32_t, 8>>;
  // Reads every opened controller into `readings`; false when one has to be acquired
  // again, which ends the calibration.
  bool ReadAllControllers(AxisReadings& readings);
};

}  // namespace vornak
