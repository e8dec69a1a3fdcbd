#pragma once
// vornak check: a chassis's seven recordings, as its profile on disk names them, checked,
// with the engine speed each holds; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"
#include "app/command_table.h"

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

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow CheckCommand() {
  return MediaRow<CheckArgs>(
      "check",
      "check a car's seven recordings: format, length, peak, loudness, DC offset, loop seam, clipping, samples "
      "beyond full scale or not finite, and the engine speed each holds",
      [](CLI::App& check, CheckArgs& args, Takes& takes) {
        AddCars(check, args, takes);
        check.footer(
            "Output: tab-separated lines after a header line, one per slot (with --all, per slot of every car, after "
            "mod and car), escaped as vornak list's. firing_hz: the firing frequency found in the recording's "
            "periodicity; engine_rpm: its speed at the car's cylinder count (- when either is not known); "
            "speed_confidence: 0 to 1, how much of the sound that periodicity explains; engine_speed: the same in "
            "words, or both candidates when two periodicities explain it about equally (half or double the firing "
            "order, one cylinder's thump under the others), or \"no engine found\".\n"
            "Exit status: 0 when every recording was read and none is flagged; 1 when one is flagged; " +
            std::to_string(kCheckIncomplete) +
            " when the check could not be made (a folder without the simulator's layout, no profile, a "
            "damaged profile, a recording that cannot be read, an output that cannot be written); 2 for a "
            "command line it does not take or no simulator folder.");
      },
      kCheckIncomplete);
}

}  // namespace vornak
