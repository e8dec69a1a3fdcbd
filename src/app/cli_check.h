#pragma once
// vornak check: a chassis's seven recordings, as its profile on disk names them, checked.
#include <string>

#include "app/command_table.h"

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

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow CheckCommand() {
  return MediaRow<CheckArgs>(
      "check",
      "check a car's seven recordings: format, length, peak, loudness, DC offset, loop seam, clipping and samples "
      "beyond full scale or not finite",
      [](CLI::App& check, CheckArgs& args, Takes& takes) {
        AddCar(check, args.mod, args.car, takes);
        check.footer("Output: tab-separated lines after a header line, one per slot, escaped as vornak list's.\n"
                     "Exit status: 0 when every recording was read and none is flagged; 1 when one is flagged; " +
                     std::to_string(kCheckIncomplete) +
                     " when the check could not be made (a folder without the simulator's layout, no profile, a "
                     "damaged profile, a recording that cannot be read, an output that cannot be written); 2 for a "
                     "command line it does not take or no simulator folder.");
      },
      kCheckIncomplete);
}

}  // namespace vornak
