#pragma once
// vornak check: a chassis's seven recordings, as its profile on disk names them, checked.
#include <string>

namespace vornak {

struct CheckArgs {
  std::string sim_folder;
  std::string mod, car;
};

// One tab-separated line per slot under a header. 0 when every recording was read and
// none is flagged; 1 otherwise. Throws UsageFailure for a car not in the catalog.
int RunCheck(const CheckArgs& args);

}  // namespace vornak
