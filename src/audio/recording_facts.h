#pragma once
// What the preparation of a car's recordings knows of one of them: the engine speed it
// holds and its loudness as it loops. A value: the Editor and the command line read it,
// a back end measures it.
#include <optional>
#include <string>

#include "audio/engine_speed.h"

namespace vornak {

struct RecordingFacts {
  EngineSpeed speed;
  std::optional<double> lufs;  // EBU R128 as it loops; -infinity for silence
  std::string problem;         // why it could not be read, empty when it could
};

}  // namespace vornak
