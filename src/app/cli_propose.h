#pragma once
// vornak propose: each slot's band from its recording's engine speed and its volume from
// its loudness, as the Editor proposes them, for one car or every car of the folder.
#include <string>

#include "app/cli_prepare.h"
#include "app/command_table.h"

namespace vornak {

struct ProposeArgs : CarsArgs {
  std::string limit = "30";  // percent
};

// One tab-separated line per slot of each car under one header. 0 when every car's
// profile, cylinder count and recordings were read; 1 when one could not be. Throws
// UsageFailure as ChosenCars does.
int RunPropose(const ProposeArgs& args);

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow ProposeCommand() {
  return MediaRow<ProposeArgs>(
      "propose", "propose each slot's MIN and MAX RPM from its recording's engine speed and its VOLUME from its "
                 "loudness, as the Editor's Prepare Recordings does, for one car or every car (--all)",
      [](CLI::App& propose, ProposeArgs& args, Takes& takes) {
      AddCars(propose, args, takes);
      CLI::Option* limit = propose.add_option("--limit", args.limit,
                                            "how far from its own engine speed a band may pitch a recording, in "
                                            "percent, 1 to 90 (default 30)")
                               ->check(WholeNumberCheck(1, 90))
                               ->type_name("PERCENT");
      takes[limit] = "a whole number of percent, 1 to 90";
      propose.footer("Output: tab-separated lines after a header line, one per slot (with --all led by the mod and "
                      "the car), escaped as vornak list's; a \"-\" where there is no value. The levels are judged at the "
                      "proposed bands. Nothing but a --cylinders count is written: the Editor's Accept Bands and Accept "
                      "Levels write a proposal into the grid.\n"
                      "Exit status: 0 when every car's profile and recordings were read; 1 when one could not be; 2 for "
                      "a command line it does not take or no simulator folder.");
      });
}

}  // namespace vornak
