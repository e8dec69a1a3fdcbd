#pragma once
// vornak import: a sound set archive (the project's own, or a plain zip or 7z) put into
// a car's chassis folder, backed up first; or what it would change (--dry-run).
#include <string>

#include "loader/folder_change.h"

namespace vornak {

struct ImportArgs {
  std::string sim_folder;
  std::string archive;
  std::string mod, car;
  std::string profile;  // the archive's profile to take when it holds several
  bool dry_run = false;
  bool install = false;  // then install the car, as vornak install does
  bool keep_own = false;  // go on when the archive lacks recordings the chassis folder has
  int keep_backups = kKeepBackups;
};

// 0 when imported (and installed when asked), or when the dry run's import would run; 1
// otherwise. Throws UsageFailure for a car not in the catalog.
int RunImport(const ImportArgs& args);

}  // namespace vornak
