#pragma once
// vornak loop: from each of a car's recordings, the longest loop of whole engine cycles
// without a seam, written beside it; one car, or every car of the folder.
#include <string>

#include "app/cli_prepare.h"
#include "app/command_table.h"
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

// The row, inline: the run is in the media module (MediaRow).
inline CommandRow LoopCommand() {
  return MediaRow<LoopArgs>(
      "loop",
      "write from each of a car's recordings the longest loop of whole engine cycles, cut at matching phase with an "
      "equal-power cross-fade, beside the original as NAME-loop.wav",
      [](CLI::App& loop, LoopArgs& args, Takes& takes) {
        AddCars(loop, args, takes);
        AddSlot(loop, args.slot, takes);
        CLI::Option* fade = loop.add_option("--fade-cycles", args.fade_cycles,
                                            "the cross-fade's length in engine cycles (two turns), more than 0 and "
                                            "at most 16 (default 1)")
                                ->check(NumberCheck(0.0, 16.0))
                                ->type_name("N");
        takes[fade] = "a number of engine cycles, more than 0 and at most 16";
        loop.footer("A loop needs the car's cylinder count (--cylinders N, remembered) and a recording whose engine "
                    "holds one speed for at least " +
                    std::to_string(kMinLoopCycles) +
                    " cycles; otherwise it is refused, saying why. The original is never changed.\n"
                    "Output: tab-separated lines after a header line (slot, file, loop_file, seconds, cycles, "
                    "fade_cycles, engine_speed, result; with --all after mod and car).\n"
                    "Exit status: 0 when every recording was looped; 1 when one was refused or a profile cannot be "
                    "read; 2 for a command line it does not take or no simulator folder.");
      });
}

}  // namespace vornak
