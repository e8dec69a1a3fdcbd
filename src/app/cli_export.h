#pragma once
// vornak export: one car's sound set (its profile, the recordings it names and a
// manifest) written as one zip.
#include <string>

namespace vornak {

struct ExportArgs {
  std::string sim_folder;
  std::string mod, car;
  std::string out;
};

// 0 when written, 1 otherwise. Throws UsageFailure for a car not in the catalog.
int RunExport(const ExportArgs& args);

}  // namespace vornak
