#pragma once
#include <cstdint>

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

// Lives as long as the program: the pedal is calibrated once per run.
struct PedalPlayState {
  bool PedalCalibrated = false;
};

}  // namespace vornak
