#pragma once
// vornak tune: a car's recordings resampled so the simulator's speed rule plays each
// engine at its own speed, written beside them; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"

namespace vornak {

struct TuneArgs : CarsArgs {
  std::string slot;  // "" for every slot
  std::string rpm;   // the speed the recording holds, when given (with --slot)
};

// One tab-separated line per recording under a header. 0 when every one was tuned; 1
// when one could not be (no confident speed, no cylinder count, a file), and for a
// profile that cannot be read. Throws UsageFailure for a command line it cannot take.
int RunTune(const TuneArgs& args);

}  // namespace vornak
