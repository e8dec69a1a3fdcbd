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
    if (ec != std::errc() || end != args.rpm.data() + args.rpm.size() || !(value > 0) || !std::isfinite(value))
      throw UsageFailure("--rpm: must be an engine speed in rpm, more than 0");
    if (args.slot.empty() || args.all) throw UsageFailure("--rpm: is one recording's; name it with --slot S");
    rpm = value;
  }
  const std::vector<int> slots = ChosenSlots(args.slot);
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  int status = 0;
  std::cout << (args.all ? "mod\tcar\t" : "") << "slot\tfile\ttuned_file\trpm\tfrom_rate\tto_rate\tframes\tresult\n";
  ProgressLine progress("vornak tune", cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk("vornak tune", sim_folder, cars[i]);
    const std::optional<int> cylinders = chassis ? CarCylinders("vornak tune", args, *chassis) : std::nullopt;
    if (!chassis || !cylinders) {
      status = 1;
      continue;
    }
    std::ostringstream rows;
    for (const int slot : slots) {
      const std::string& path = chassis->sound_paths[slot];
      rows << CarColumns(args, cars[i]) << slot << '\t' << TsvField(path) << '\t';
      // A recording two slots share is tuned once.
      int shared = -1;
      for (const int earlier : slots)
        if (earlier < slot && chassis->sound_paths[earlier] == path) shared = shared < 0 ? earlier : shared;
      if (shared >= 0) {
        rows << TsvField(TunedFileName(path)) << "\t-\t-\t-\t-\tas slot " << shared << '\n';
        continue;
      }
      try {
        const TunedRecording tuned = TuneRecordingFile(path, TunedFileName(path), *cylinders, rpm);
        rows << TsvField(tuned.out_path) << '\t' << FixedText(tuned.rpm, 1) << '\t' << tuned.from_rate << '\t'
             << tuned.to_rate << '\t' << tuned.frames << "\ttuned\n";
      } catch (const SpeedNotKnown& unknown) {
        rows << "-\t-\t-\t-\t-\tnot tuned: " << TsvField(unknown.what())
             << (*cylinders == 0 ? " (give the engine's cylinder count with --cylinders N)"
                                 : " (give the speed it holds with --slot " + std::to_string(slot) + " --rpm RPM)")
             << '\n';
        status = 1;
      } catch (const Failure& failure) {
        rows << "-\t-\t-\t-\t-\tnot tuned: " << TsvField(failure.what()) << '\n';
        status = 1;
      }
    }
    progress.Clear();
    std::cout << rows.str();
  }
  return status;
}

namespace {

const MediaCommandRun kRun("tune", RunTune);

}  // namespace

}  // namespace vornak
