#pragma once
// vornak restore and vornak backups: the backup store of the simulator folder.
#include <string>

#include "app/command_table.h"

namespace vornak {

struct RestoreArgs {
  std::string sim_folder;
  std::string mod, car;
  std::string backup_id;  // "": the car's latest backup
  bool dry_run = false;
};

struct BackupsArgs {
  std::string sim_folder;
  std::string mod, car;  // both or neither: one car's backups, or all
  std::string remove_id;  // "": list; else the backup to remove
};

// 0 when restored (or when the dry run's restore would run), 1 otherwise. Throws
// UsageFailure for a car not in the catalog.
int RunRestore(const RestoreArgs& args);
// One tab-separated line per backup, newest first; each unreadable one named on stderr.
// With remove_id, removes that backup instead (0 when removed, 1 otherwise). Throws
// UsageFailure for a car not in the catalog or only one of --mod and --car.
int RunBackups(const BackupsArgs& args);

CommandRow RestoreCommand();
CommandRow BackupsCommand();

}  // namespace vornak
