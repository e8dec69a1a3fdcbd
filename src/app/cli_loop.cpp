#include "app/cli_loop.h"

#include <iostream>
#include <sstream>

#include "backends/recording_prep_file.h"
#include "platform/numbers.h"

namespace vornak {

int RunLoop(const LoopArgs& args) {
  const std::vector<int> slots = ChosenSlots(args.slot);
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  int status = 0;
  std::cout << (args.all ? "mod\tcar\t" : "")
            << "slot\tfile\tloop_file\tseconds\tcycles\tfade_cycles\tengine_speed\tresult\n";
  ProgressLine progress("vornak loop", cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk("vornak loop", sim_folder, cars[i]);
    const std::optional<int> cylinders = chassis ? CarCylinders("vornak loop", args, *chassis) : std::nullopt;
    if (!chassis || !cylinders) {
      status = 1;
      continue;
    }
    std::ostringstream rows;
    for (const int slot : slots) {
      const std::string& path = chassis->sound_paths[slot];
      rows << CarColumns(args, cars[i]) << slot << '\t' << TsvField(path) << '\t';
      int shared = -1;
      for (const int earlier : slots)
        if (earlier < slot && chassis->sound_paths[earlier] == path) shared = shared < 0 ? earlier : shared;
      if (shared >= 0) {
        rows << TsvField(LoopFileName(path)) << "\t-\t-\t-\t-\tas slot " << shared << '\n';
        continue;
      }
      try {
        const LoopedRecording looped = LoopRecordingFile(path, LoopFileName(path), *cylinders, args.fade_cycles);
        rows << TsvField(looped.out_path) << '\t' << FixedText(looped.Seconds(), 3) << '\t' << looped.cycles << '\t'
             << FixedText(args.fade_cycles, 2) << '\t' << EngineSpeedText(looped.speed, *cylinders) << "\tlooped\n";
      } catch (const LoopRefused& refused) {
        rows << "-\t-\t-\t-\t-\tnot looped: " << TsvField(refused.what())
             << (*cylinders == 0 ? " (give it with --cylinders N)" : "") << '\n';
        status = 1;
      } catch (const Failure& failure) {
        rows << "-\t-\t-\t-\t-\tnot looped: " << TsvField(failure.what()) << '\n';
        status = 1;
      }
    }
    progress.Clear();
    std::cout << rows.str();
  }
  return status;
}

namespace {

const MediaCommandRun kRun("loop", RunLoop);

}  // namespace

}  // namespace vornak
