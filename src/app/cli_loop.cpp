#include "app/cli_loop.h"

#include <iostream>
#include <sstream>

#include "backends/recording_prep_file.h"
#include "platform/numbers.h"

namespace vornak {

int RunLoop(const LoopArgs& args) {
  return ForEachChosenRecording(
      "vornak loop", args, args.slot, "slot\tfile\tloop_file\tseconds\tcycles\tfade_cycles\tengine_speed\tresult",
      LoopFileName, [&](std::ostream& rest, const std::string& path, int, int cylinders) {
        try {
          const LoopedRecording looped = LoopRecordingFile(path, LoopFileName(path), cylinders, args.fade_cycles);
          rest << TsvField(looped.out_path) << '\t' << FixedText(looped.Seconds(), 3) << '\t' << looped.cycles << '\t'
               << FixedText(args.fade_cycles, 2) << '\t' << EngineSpeedText(looped.speed, cylinders) << "\tlooped\n";
          return true;
        } catch (const LoopRefused& refused) {
          rest << "-\t-\t-\t-\t-\tnot looped: " << TsvField(refused.what())
               << (cylinders == 0 ? " (give it with --cylinders N)" : "") << '\n';
        } catch (const Failure& failure) {
          rest << "-\t-\t-\t-\t-\tnot looped: " << TsvField(failure.what()) << '\n';
        }
        return false;
      });
}

namespace {

const MediaCommandRun kRun("loop", RunLoop);

}  // namespace

}  // namespace vornak
