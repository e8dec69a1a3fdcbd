/*
 * Carries out the restore and backups commands on the store of backups kept for a simulator
 * folder, and defines their options. RunRestore picks one backup of a car and either lists what
 * would change or has RestoreBackup put the files back. RunBackups lists what the store holds, or
 * passes a named backup to RemoveBackup. Restoring and removing take the InstallLock before they
 * look a backup up and hold it until they return; listing takes no lock. A Failure caught here
 * becomes a line on standard error and status 1, while wrong usage is thrown to the caller.
 */
#include "app/cli_restore.h"

#include <iostream>
#include <optional>
#include <set>

#include "app/cli.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/restore.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// Returns the exit status 1, so that a caller can report and leave in one statement.
int Fails(const char* command, const std::string& message) {
  std::cerr << "vornak " << command << ": " << Printable(message, true) << "\n";
  return 1;
}

std::string Describe(const BackupInfo& info) {
  return "backup " + info.id + " (" + info.time + ", " + info.variant + ")";
}

// A backup removed by name: the only way a car's first backup goes. Under the lock, so
// no install reads the store meanwhile.
int RemoveBackup(const std::string& sim, const std::string& id, bool one_car, int mod, int car) {
  BackupStore store(sim);
  std::optional<InstallLock> lock;
  // Grows into the full description once the manifest is read, and is printed after the removal.
  std::string what = "the backup " + id;
  PruneResult removed;
  try {
    lock.emplace(sim);
    std::optional<BackupInfo> info;
    try {
      info = store.Find(id);
    } catch (const Failure&) {
      // One whose manifest cannot be read may be removed by name too; Remove says
      // when there is none.
    }
    // The owner is compared only when --mod and --car were given; otherwise mod and car come from
    // a default CarChoice and the id alone decides. The check stands before Remove, so a mismatch
    // leaves the store as it was.
    if (info && one_car && (info->mod != mod || info->car != car))
      return Fails("backups", "backup " + id + " is one of mod " + std::to_string(info->mod) + ", car " +
                                  std::to_string(info->car) + ", not of mod " + std::to_string(mod) + ", car " +
                                  std::to_string(car) + ". Nothing was removed.");
    if (info)
      what += " (" + info->time + ", " + info->variant + (info->first ? ", the car's first" : "") + ") of " +
              info->car_label + " (mod " + std::to_string(info->mod) + ", car " + std::to_string(info->car) + ")";
    else
      what += " (its manifest could not be read)";
    removed = store.Remove(id);
  } catch (const Failure& failure) {
    return Fails("backups", std::string(failure.what()) + ". Nothing was removed.");
  }
  std::cout << "Removed " << Printable(what) << "\n  " << removed.objects
            << " stored copies no other backup uses were removed (" << removed.bytes << " bytes)\n";
  // What was held back is told on standard error, but the status stays 0 because the named backup
  // itself was removed.
  if (!removed.held_back.empty()) std::cerr << "vornak backups: " << Printable(removed.held_back) << "\n";
  return 0;
}

}  // namespace

// The target is the backup named by --backup, or else the car's latest. The dry run leaves before
// RestoreBackup is reached, so all that follows its block belongs to a real restore.
int RunRestore(const RestoreArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);

  const std::string sim = ResolveProgramFolder(args.sim_folder);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  const BackupStore store(sim);

  // Under the lock before the manifests are read: what is restored is what the store
  // holds now, and no install runs in between. The dry run takes it as well.
  std::optional<InstallLock> lock;
  BackupInfo target;
  try {
    // Made inside the try so that a Failure from it is reported like any other, but kept in an
    // optional declared outside, so that the lock outlives the block and still covers PlanRestore
    // and RestoreBackup below.
    lock.emplace(sim, !args.dry_run);
    if (!args.backup_id.empty()) {
      target = store.Find(args.backup_id);
      // Find goes by the id alone and may return another car's backup: one of mod 1, car 2 asked
      // for with --mod 0 --car 2 is refused here, before any file is touched.
      if (target.mod != mod || target.car != car)
        return Fails("restore", "backup " + args.backup_id + " is one of mod " + std::to_string(target.mod) + ", car " +
                                    std::to_string(target.car) + ", not of " + where + ". Nothing was changed.");
    } else {
      target = store.Latest(mod, car);
    }
  } catch (const Failure& failure) {
    return Fails("restore", Sentence(failure.what()) + " Nothing was changed.");
  }

  // The plan is thrown away; all that counts is whether PlanRestore throws.
  if (args.dry_run) {
    // The same checks as the restore's own, before anything is listed as to change.
    try {
      (void)PlanRestore(sim, target);
    } catch (const Failure& refused) {
      return Fails("restore", Sentence(refused.what()) + "\nThe restore would change nothing.");
    }
    const auto differing = store.FilesDifferingFromToday(target);
    const std::set<std::string> changes(differing.begin(), differing.end());
    std::cout << "Dry run: nothing is restored, written or deleted.\n\n"
              << "Restore " << Describe(target) << " of " << Printable(target.car_label) << " (" << where << ")\n";
    for (const auto& entry : target.files) {
      // A file not among the differing ones is unchanged. A differing one is restored when the
      // backup holds it, and removed when the entry is marked as not present. With three files of
      // which one differs, the summary below reads "1 of 3 files would change".
      const char* what = !changes.count(entry.relative) ? "unchanged" : entry.present ? "restored" : "removed";
      std::cout << "  " << what << "\t" << Printable(entry.relative) << "\n";
    }
    std::cout << "\n"
              << changes.size() << " of " << target.files.size()
              << " files would change; the current files would be backed up first.\n";
    return 0;
  }

  BackupInfo before;
  try {
    // The result is the backup made of the files being replaced, not the one restored; its id is
    // what the user needs to undo this.
    before = RestoreBackup(sim, target);
  } catch (const Failure& failure) {
    return Fails("restore", failure.what());
  }
  // The printed command names no --backup, so it goes through store.Latest and brings back these
  // files as long as no newer backup of the car has been made.
  std::cout << "Restored " << Describe(target) << " of " << Printable(target.car_label) << " (" << where
            << "): " << target.files.size() << " files\n"
            << "  the files it replaced are backup " << before.id << "; vornak restore --mod " << mod << " --car "
            << car << " brings them back\n";
  return 0;
}

int RunBackups(const BackupsArgs& args) {
  // Either option alone sets one_car, so that --mod without --car is refused below instead of
  // being ignored and every car listed.
  const bool one_car = !args.mod.empty() || !args.car.empty();
  if (one_car && (args.mod.empty() || args.car.empty())) throw UsageFailure("--mod and --car go together");
  const CarChoice choice = one_car ? ParseCar(args.mod, args.car) : CarChoice{};
  const int mod = choice.mod, car = choice.car;
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  // Branches off before the scan: with --remove nothing is listed, and RemoveBackup opens its own
  // store and takes the lock.
  if (!args.remove_id.empty()) return RemoveBackup(sim, args.remove_id, one_car, mod, car);
  const BackupStore store(sim);
  StoreListing listing;
  try {
    listing = store.Scan();
  } catch (const Failure& failure) {
    return Fails("backups", failure.what());
  }
  std::vector<BackupInfo> backups = std::move(listing.backups);
  // Readable backups must match both numbers. The unreadable ones below are filtered more loosely,
  // since their mod or car may be unknown: with --mod 1 --car 2, one known only to be of mod 1 is
  // reported, one of mod 3 is not.
  if (one_car) std::erase_if(backups, [&](const BackupInfo& info) { return info.mod != mod || info.car != car; });
  // A manifest that cannot be read is no backup to list, but the user should know of it.
  for (const auto& damaged : listing.unreadable)
    if (!one_car || ((!damaged.mod || *damaged.mod == mod) && (!damaged.car || *damaged.car == car)))
      std::cerr << "vornak backups: the backup " << Printable(damaged.id) << " cannot be read ("
                << Printable(damaged.why) << ")\n";
  // The header is printed even when no backup follows, and the warnings above went to standard
  // error, so standard output holds nothing but the table.
  std::cout << "id\ttime\tmod\tcar\tvariant\tfiles\tbytes_stored\tfirst\n";
  for (const auto& info : backups)
    std::cout << TsvField(info.id) << "\t" << TsvField(info.time) << "\t" << info.mod << "\t" << info.car << "\t"
              << TsvField(info.variant) << "\t" << info.files.size() << "\t" << info.bytes_stored << "\t"
              << (info.first ? "yes" : "no") << "\n";
  return 0;
}

// Row is given RunRestore directly, unlike the MediaRow of propose and render, whose runs are in
// the media module.
CommandRow RestoreCommand() {
  return Row<RestoreArgs>(
      "restore",
      "bring back a car's files as its latest backup (or the one named) holds them, backing up today's first",
      [](CLI::App& restore, RestoreArgs& args, Takes& takes) {
        AddCar(restore, args.mod, args.car, takes);
        CLI::Option* backup =
            restore.add_option("--backup", args.backup_id, "the backup to restore: the first column of vornak backups")
                ->type_name("ID");
        takes[backup] = "a backup's id (the first column of vornak backups)";
        restore.add_flag("--dry-run", args.dry_run, "change nothing; show which files would be restored or removed");
      },
      RunRestore);
}

CommandRow BackupsCommand() {
  return Row<BackupsArgs>(
      "backups", "list the backups the installs and restores made, newest first",
      [](CLI::App& backups, BackupsArgs& args, Takes& takes) {
        // The false leaves --mod and --car optional here; that they come together is checked by
        // RunBackups.
        AddCar(backups, args.mod, args.car, takes, false);
        // A non-empty id is what switches RunBackups from listing to removing. Given along with
        // --mod and --car, it is removed only if a readable manifest does not name another car.
        CLI::Option* remove =
            backups
                .add_option("--remove", args.remove_id,
                            "remove this backup (the first column) and the stored copies no other backup uses, "
                            "instead of listing; the only way a car's first backup goes")
                ->type_name("ID");
        takes[remove] = "a backup's id (the first column of vornak backups)";
        backups.footer("With --mod and --car (both or neither) only that car's backups are listed.\n"
                       "Output: tab-separated lines after a header line (id, time, mod, car, variant, files, "
                       "bytes_stored, first), escaped as vornak list's. first: yes for a car's first backup of a "
                       "file's bytes, the state before Vornak changed it, which no install or restore prunes.");
      },
      RunBackups);
}

}  // namespace vornak
