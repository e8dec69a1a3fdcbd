#pragma once
// vornak install: a car's sounds installed as the Loader's "Save Sounds" would, or the
// plan of it printed (--dry-run).
#include <string>
#include <vector>

#include "app/command_table.h"
#include "loader/folder_change.h"

namespace vornak {

struct InstallArgs {
  std::string sim_folder;
  std::string mod, car;  // as typed; checked by RunInstall so its messages name the range
  bool delete_exe = false;
  bool dry_run = false;
  int keep_backups = kKeepBackups;  // backups of each car kept after the install's own
  // Backups the same command printed as the way back (an import's): never pruned by it.
  std::vector<std::string> also_keep;
  // Who says what the install says: the command the user typed ("vornak import" for an
  // import's --install).
  std::string voice = "vornak install";
};

// 0 when installed (or when the dry run's install would complete), 1 when refused or
// stopped. Throws UsageFailure for a car not in the catalog or too few backups to keep.
int RunInstall(const InstallArgs& args);

CommandRow InstallCommand();

}  // namespace vornak
