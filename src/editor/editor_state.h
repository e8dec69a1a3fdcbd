#pragma once
#include <cstdint>
#include <string>

#include "loader/catalog.h"

namespace vornak {

// State of the editor window object: it outlives the window's controls, so a
// reopened editor finds it as Done left it.
struct EditorState {
  bool ValidationFailed = false;
  bool SoundsLoaded = false;
  int16_t EngineRpm = 0;
  int32_t PlaybackFrequency = 0;
  bool PedalMode = false;
  bool StopRequested = false;
};

// The car the Editor is open on: where its recordings are and what its caption names.
struct EditedCar {
  std::string sim_folder;  // without a trailing separator
  Selection car;
  std::string SoundDir() const { return ChassisSoundDir(sim_folder, car); }
};

// Lives as long as the program: the pedal is calibrated once per run.
struct PedalPlayState {
  bool PedalCalibrated = false;
};

}  // namespace vornak
