#pragma once
// Bringing back a car's files from one of its backups, through the shared sequence of
// folder_change.h.
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "loader/folder_change.h"

namespace vornak {

// What a restore will do, worked out before its first change.
struct RestorePlan {
  BackupInfo target;
  std::vector<std::string> paths;  // each file as the file system spells it
};

// Checks `target` (its paths and stored bytes: BackupDamaged names each bad file) and
// everything that can be known to fail before the first change, as an install's plan
// does: writable folders, replaceable files, free space with the backup of today's
// files. Throws Failure; nothing is changed.
RestorePlan PlanRestore(const std::string& sim_folder, const BackupInfo& target);

// Brings back `target` byte for byte: plans it, then saves the current state of its
// files as a backup of variant "restore", so the next restore undoes this one, then
// restores and keeps the newest `keep` of that car. Returns the backup of the state it
// replaced. The caller holds the InstallLock.
BackupInfo RestoreBackup(const std::string& sim_folder, const BackupInfo& target, int keep = kKeepBackups);

}  // namespace vornak
