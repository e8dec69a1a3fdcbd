#pragma once
// vornak loop: from each of a car's recordings, the longest loop of whole engine cycles
// without a seam, written beside it; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"
#include "audio/recording_prep.h"

namespace vornak {

struct LoopArgs : CarsArgs {
  std::string slot;  // "" for every slot
  double fade_cycles = kDefaultFadeCycles;
};

// One tab-separated line per recording under a header, with the loop's length in seconds
// and in cycles. 0 when every one was looped; 1 when one was refused (the line says why)
// or a profile cannot be read. Throws UsageFailure for a command line it cannot take.
int RunLoop(const LoopArgs& args);

}  // namespace vornak
