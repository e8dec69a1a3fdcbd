#pragma once
// vornak propose: each slot's band from its recording's engine speed and its volume from
// its loudness, as the Editor proposes them, for one car or every car of the folder.
#include <string>

#include "app/cli_prepare.h"

namespace vornak {

struct ProposeArgs : CarsArgs {
  std::string limit = "30";  // percent
};

// One tab-separated line per slot of each car under one header. 0 when every car's
// profile, cylinder count and recordings were read; 1 when one could not be. Throws
// UsageFailure as ChosenCars does.
int RunPropose(const ProposeArgs& args);

}  // namespace vornak
