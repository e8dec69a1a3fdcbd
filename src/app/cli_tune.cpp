/*
 * Resamples a car's chosen recordings and reports each as a row of a table. The speed arrives as
 * text and is settled before the walk over the recordings begins. The walk then calls back with a
 * path, slot and cylinder count, and the callback writes the row's remaining columns and returns
 * whether the tuning succeeded.
 */
#include "app/cli_tune.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <sstream>

#include "backends/recording_prep_file.h"
#include "platform/numbers.h"

namespace vornak {

int RunTune(const TuneArgs& args) {
  std::optional<double> rpm;
  if (!args.rpm.empty()) {
    double value = 0;
    const auto [end, ec] = std::from_chars(args.rpm.data(), args.rpm.data() + args.rpm.size(), value);
    // from_chars also reads "inf" and "nan", which the last two tests refuse; "3000x" fails
    // because reading stops before the x.
    if (ec != std::errc() || end != args.rpm.data() + args.rpm.size() || !(value > 0) || !std::isfinite(value))
      throw UsageFailure("--rpm: must be an engine speed in rpm, more than 0");
    if (args.slot.empty() || args.all) throw UsageFailure("--rpm: is one recording's; name it with --slot S");
    rpm = value;
  }
  // A recording two slots share is tuned once.
  return ForEachChosenRecording(
      "vornak tune", args, args.slot, "slot\tfile\ttuned_file\trpm\tfrom_rate\tto_rate\tframes\tresult", TunedFileName,
      [&](std::ostream& rest, const std::string& path, int slot, int cylinders) {
        try {
          const TunedRecording tuned = TuneRecordingFile(path, TunedFileName(path), cylinders, rpm);
          rest << TsvField(tuned.out_path) << '\t' << FixedText(tuned.rpm, 1) << '\t' << tuned.from_rate << '\t'
               << tuned.to_rate << '\t' << tuned.frames << "\ttuned\n";
          return true;
        } catch (const SpeedNotKnown& unknown) {
          // Five dashes fill tuned_file to frames, so the reason still lands under result.
          rest << "-\t-\t-\t-\t-\tnot tuned: " << TsvField(unknown.what())
               << (cylinders == 0 ? " (give the engine's cylinder count with --cylinders N)"
                                  : " (give the speed it holds with --slot " + std::to_string(slot) + " --rpm RPM)")
               << '\n';
        } catch (const Failure& failure) {
          rest << "-\t-\t-\t-\t-\tnot tuned: " << TsvField(failure.what()) << '\n';
        }
        return false;
      });
}

namespace {

// The name must match the one TuneCommand gives its row, since MediaRow finds the run by it.
const MediaCommandRun kRun("tune", RunTune);

}  // namespace

}  // namespace vornak
