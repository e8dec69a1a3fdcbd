#pragma once
#include <memory>

#include "input/controller_source.h"

namespace vornak {

class SdlJoystickSubsystem;

// Game controllers through SDL2's joystick API. Axis index i (0..7) of a joystick is
// axis number i + 1 (x, y, z, rx, ry, rz, then the two sliders); further axes are not
// offered. SDL numbers a Linux device's axes by its axis codes in order, skipping the
// codes it lacks, so a throttle-, gas- or brake-only pedal reads as its x axis.
// Everything runs on the window thread. Unplugged controllers fail their reads.
class SdlControllers : public ControllerSource {
 public:
  SdlControllers();
  ~SdlControllers() override;

  // Starts SDL's joystick subsystem once (without its signal handlers, reading in the
  // background); later calls keep it and the devices opened through it.
  void Create() override;
  // Identifiers are "<instance id>/<GUID>", valid while the controller stays plugged in.
  std::vector<std::string> ListAttached() override;
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string& instance) override;

 private:
  void RequireSubsystem() const;

  std::shared_ptr<SdlJoystickSubsystem> m_subsystem;
};

}  // namespace vornak
