#pragma once
// vornak check: a chassis's seven recordings, as its profile on disk names them, checked.
#include <string>

namespace vornak {

struct CheckArgs {
  std::string sim_folder;
  std::string mod, car;
};

// The status of a check that could not be made: a folder without the simulator's layout,
// no profile, a damaged one, a recording that cannot be read, a report that could not be
// written. A script tells it from 1, a recording flagged.
inline constexpr int kCheckIncomplete = 3;

// One tab-separated line per slot under a header. 0 when every recording was read and
// none is flagged; 1 when one is flagged and every one was read; kCheckIncomplete when
// the profile or a recording cannot be read. Throws UsageFailure for a car not in the
// catalog.
int RunCheck(const CheckArgs& args);

}  // namespace vornak
