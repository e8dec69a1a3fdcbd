#include "loader/restore.h"

#include <algorithm>
#include <set>

#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/printable.h"

namespace vornak {
namespace {

// A path as the system compares it: ASCII case folded, "/" between components, empty
// ones dropped.
std::string Compared(const std::string& path) {
  const std::string spelled = SpelledOnDisk(path);
  std::string key = !spelled.empty() && (spelled[0] == '/' || spelled[0] == '\\') ? "/" : "";
  for (size_t from = 0; from < spelled.size();) {
    const size_t cut = std::min(spelled.find_first_of("/\\", from), spelled.size());
    if (cut > from && !key.empty() && key.back() != '/') key += '/';
    for (size_t i = from; i < cut; ++i)
      key += spelled[i] >= 'A' && spelled[i] <= 'Z' ? static_cast<char>(spelled[i] - 'A' + 'a') : spelled[i];
    from = cut + 1;
  }
  return key;
}

// Refuses a backup's file that no operation on its car writes: an install writes the
// seven installed sounds, the car's profile and its mod's options file, and with "Delete
// Mod Exe" deletes the mod's executable; an import writes recordings into the car's
// chassis folder and its profile; a restore's own backup holds what that restore wrote.
// A crafted manifest could otherwise have a restore replace or delete any file of the
// simulator folder, another mod's executable among them.
void RefuseFilesNotTheCars(const std::string& sim, const BackupInfo& target, const std::vector<std::string>& paths) {
  const std::string car = "mod " + std::to_string(target.mod) + ", car " + std::to_string(target.car);
  if (target.mod < 0 || target.mod >= kModCount || target.car < 0 || target.car >= CarCount(target.mod))
    throw Failure("The backup " + target.id + " is of " + car + ", which the catalog does not hold");
  const bool restored = target.variant == kVariantRestore;
  const bool deleted_exe = restored || target.variant == kVariantSaveSoundsDeleteExe;
  const bool imported = restored || target.variant == kVariantImport;
  std::set<std::string> installed;
  for (const char* name : kInstalledSoundNames) installed.insert(Compared(InstalledSoundDir(sim) + name));
  installed.insert(Compared(ProfilePath(sim, target.mod, target.car)));
  installed.insert(Compared(OptionsFilePath(sim, target.mod)));
  const std::string exe = ModExecutablePath(sim, target.mod);
  const std::string chassis = Compared(ChassisSoundDir(sim, target.mod, target.car) + "x");
  const std::string chassis_folder = chassis.substr(0, chassis.size() - 1);
  for (size_t i = 0; i < target.files.size(); ++i) {
    const BackupEntry& file = target.files[i];
    const std::string key = Compared(paths[i]);
    const std::string name = key.substr(key.rfind('/') + 1);
    const bool ok =
        installed.count(key) ||
        // The install records the executable only when it is there to delete.
        (deleted_exe && !exe.empty() && key == Compared(exe) && (file.present || restored)) ||
        (imported && key.size() > chassis_folder.size() && key.starts_with(chassis_folder) &&
         key.find('/', chassis_folder.size()) == std::string::npos && IsBareFileName(name) && name.front() != '.');
    if (!ok)
      throw Failure("The backup " + target.id + " names the file " + Quoted(Printable(file.relative)) +
                    ", which no " + (target.variant.empty() ? std::string("install") : Quoted(Printable(target.variant))) +
                    " of " + car +
                    " changes. A restore brings back only the car's installed sounds, its profile, its mod's options "
                    "file, the recordings an import put into its chassis folder and the mod executable an install "
                    "deleted");
  }
}

}  // namespace

RestorePlan PlanRestore(const std::string& sim_folder, const BackupInfo& target) {
  const BackupStore store(sim_folder);
  RestorePlan plan{target, store.Targets(target)};
  RefuseFilesNotTheCars(sim_folder, target, plan.paths);
  store.Verify(target);
  PlannedChanges changes;
  for (size_t i = 0; i < target.files.size(); ++i) {
    const BackupEntry& file = target.files[i];
    if (file.present) {
      changes.written.push_back(plan.paths[i]);
      changes.written_bytes.push_back(file.size);
    } else if (!NoFileThere(plan.paths[i]) || IsLink(plan.paths[i])) {
      changes.removed.push_back(plan.paths[i]);
    }
    changes.backed_up.push_back(plan.paths[i]);
  }
  PreflightChanges(sim_folder, "restore", changes);
  return plan;
}

BackupInfo RestoreBackup(const std::string& sim_folder, const BackupInfo& target, int keep) {
  BackupStore store(sim_folder);
  try {
    (void)PlanRestore(sim_folder, target);
  } catch (const BackupDamaged& damaged) {
    throw BackupDamaged(std::string(damaged.what()) + "\nNothing was changed.", damaged.Files());
  } catch (const Failure& failure) {
    throw Failure(Sentence(failure.what()) + " Nothing was changed.");
  }
  std::vector<std::string> files;
  for (const auto& entry : target.files) files.push_back(entry.relative);
  const BackupMeta meta{target.mod, target.car, target.mod_label, target.car_label, kVariantRestore};
  BackupInfo before = WithContext(
      "The backup of the current files could not be made: ", [&] { return store.Save(files, meta); },
      ". Nothing was changed.");
  try {
    store.Restore(target);
  } catch (const BackupDamaged&) {
    // Found before the first change: the backup of today's files is not needed.
    SettleBackup(sim_folder, before, false, keep);
    throw;
  } catch (const Failure&) {
    SettleBackup(sim_folder, before, true, keep);
    throw;
  }
  SettleBackup(sim_folder, before, true, keep);
  return before;
}

}  // namespace vornak
