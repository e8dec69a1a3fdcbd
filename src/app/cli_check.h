#pragma once
// vornak check: a chassis's seven recordings, as its profile on disk names them, checked,
// with the engine speed each holds; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"

namespace vornak {

struct CheckArgs : CarsArgs {};

// The status of a check that could not be made: a folder without the simulator's layout,
// no profile, a damaged one, a recording that cannot be read, a report that could not be
// written. A script tells it from 1, a recording flagged.
inline constexpr int kCheckIncomplete = 3;

// One tab-separated line per slot under a header (with --all, per slot of every car with
// a profile, after the car's mod and car numbers). 0 when every recording was read and
// none is flagged; 1 when one is flagged and every one was read; kCheckIncomplete when
// a profile or a recording cannot be read. Throws UsageFailure for a car not in the
// catalog.
int RunCheck(const CheckArgs& args);

}  // namespace vornak
