#pragma once
// vornak propose: each slot's band from its recording's engine speed and its volume from
// its loudness, as the Editor proposes them, for one car or every car of the folder.
#include <string>

namespace vornak {

struct ProposeArgs {
  std::string sim_folder;
  std::string mod, car;
  bool all = false;
  std::string limit = "30";  // percent
  std::string cylinders;     // overrides the car's remembered count when given
};

// One tab-separated line per slot of each car under one header. 0 when every car's
// profile and recordings were read; 1 when one could not be. Throws UsageFailure for a
// car not in the catalog, a car and --all together or neither, or a limit or cylinder
// count out of range.
int RunPropose(const ProposeArgs& args);

}  // namespace vornak
