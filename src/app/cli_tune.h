#pragma once
// vornak tune: a car's recordings resampled so the simulator's speed rule plays each
// engine at its own speed, written beside them; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"
#include "app/command_table.h"

namespace vornak {

struct TuneArgs : CarsArgs {
  std::string slot;  // "" for every slot
  std::string rpm;   // the speed the recording holds, when given (with --slot)
};

// One tab-separated line per recording under a header. 0 when every one was tuned; 1
// when one could not be (no confident speed, no cylinder count, a file), and for a
// profile that cannot be read. Throws UsageFailure for a command line it cannot take.
int RunTune(const TuneArgs& args);

// The row, inline: the run is in the media module (MediaRow).
inline CommandRow TuneCommand() {
  return MediaRow<TuneArgs>(
      "tune",
      "write each of a car's recordings resampled (libsoxr, very high quality) so that the simulator plays its "
      "engine at its own speed, beside the original as NAME-tuned.wav",
      [](CLI::App& tune, TuneArgs& args, Takes& takes) {
        AddCars(tune, args, takes);
        AddSlot(tune, args.slot, takes);
        CLI::Option* rpm = tune.add_option("--rpm", args.rpm,
                                           "the engine speed the recording holds, instead of the one found in it "
                                           "(with --slot)")
                               ->check(NumberCheck(0.0))
                               ->type_name("RPM");
        takes[rpm] = "an engine speed in rpm";
        tune.footer(
            "The simulator plays a pitched channel at engine rpm / 5400 x 22050 Hz whatever the file's rate: a "
            "recording of an engine at R rpm is resampled to R x 22050 / 5400 Hz, and its header names that rate, so "
            "a channel played at the file's own rate (types 1 and 5) keeps its pitch too. The original is never "
            "changed; the profile still names it.\n"
            "Output: tab-separated lines after a header line (slot, file, tuned_file, rpm, from_rate, to_rate, "
            "frames, result; with --all after mod and car).\n"
            "Exit status: 0 when every recording was tuned; 1 when one was not (the line says why) or a profile "
            "cannot be read; 2 for a command line it does not take or no simulator folder.");
      });
}

}  // namespace vornak
