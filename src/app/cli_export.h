#pragma once
// vornak export: one car's sound set (its profile, the recordings it names and a
// manifest) written as one zip.
#include <string>

#include "app/command_table.h"

namespace vornak {

struct ExportArgs {
  std::string sim_folder;
  std::string mod, car;
  std::string out;
};

// 0 when written, 1 otherwise. Throws UsageFailure for a car not in the catalog.
int RunExport(const ExportArgs& args);

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow ExportCommand() {
  return MediaRow<ExportArgs>(
      "export", "write a car's sound set (its profile, the recordings it names and a manifest) as one zip",
      [](CLI::App& command, ExportArgs& args, Takes& takes) {
        AddCar(command, args.mod, args.car, takes);
        AddOut(command, args.out,
               "the zip to write; - writes it to standard output; the same car gives the same bytes", takes);
      });
}

}  // namespace vornak
