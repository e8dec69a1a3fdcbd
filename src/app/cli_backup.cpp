/*
 * Runs the restore and backups subcommands against the simulator folder's backup store. Both check
 * the typed car with CheckCar before they open the store. RunRestore picks one backup under the
 * install lock, then either lists what would change or restores it; RunBackups scans and prints a
 * table without taking the lock. Usage errors return 2 through UsageError and failures caught here
 * return 1 through Fails, while an exception from ResolveProgramFolder goes on to the caller.
 */
#include <charconv>
#include <iostream>
#include <optional>
#include <set>

#include "app/cli.h"
#include "loader/backup_store.h"
#include "loader/globals.h"
#include "loader/install.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

constexpr const char* kRestoreUsage =
    "usage: vornak restore --mod M --car C [--backup ID] [--dry-run] [--sim-folder DIR]\n";
constexpr const char* kBackupsUsage = "usage: vornak backups [--mod M --car C] [--sim-folder DIR]\n";

// `what` can quote text the user typed, so it passes through Printable; the usage text is a
// constant of this program.
int UsageError(const char* command, const char* usage, const std::string& what) {
  std::cerr << "vornak " << command << ": " << Printable(what) << "\n" << usage;
  return kUsageError;
}

// The mod and car as typed, checked against the catalog; the message when they do not fit.
std::optional<std::string> CheckCar(const std::string& mod_text, const std::string& car_text, int& mod, int& car) {
  const auto number = [](const std::string& option, const std::string& text, int& value) -> std::optional<std::string> {
    // The whole text must be used up: "3" is taken, "3x" stops at the x and is refused, and so is
    // "+3", since from_chars accepts no plus sign. "-1" parses and is left to the range checks
    // below.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      return option + ": \"" + text + "\" is not a whole number";
    return std::nullopt;
  };
  if (auto bad = number("--mod", mod_text, mod)) return bad;
  if (auto bad = number("--car", car_text, car)) return bad;
  // The mod's range is checked first because CarCount is then asked about that mod.
  if (mod < 0 || mod >= kModCount) return "--mod must be 0 to " + std::to_string(kModCount - 1);
  if (car < 0 || car >= CarCount(mod))
    return "mod " + std::to_string(mod) + " has cars 0 to " + std::to_string(CarCount(mod) - 1);
  return std::nullopt;
}

int Fails(const char* command, const std::string& message) {
  std::cerr << "vornak " << command << ": " << Printable(message, true) << "\n";
  return 1;
}

std::string Describe(const BackupInfo& info) {
  return "backup " + info.id + " (" + info.time + ", " + info.variant + ")";
}

}  // namespace

int RunRestore(const RestoreArgs& args) {
  int mod = 0, car = 0;
  if (const auto bad = CheckCar(args.mod, args.car, mod, car)) return UsageError("restore", kRestoreUsage, *bad);

  Globals g;
  g.ProgramFolder = ResolveProgramFolder(args.sim_folder);
  FillCatalog(g);
  // CheckCar has already held both numbers to the catalog's ranges before they are narrowed to 16
  // bits.
  g.Sel.ModIndex = static_cast<int16_t>(mod);
  g.Sel.CarIndex = static_cast<int16_t>(car);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  const BackupStore store(g.ProgramFolder);

  // Under the lock before the manifests are read: what is restored is what the store
  // holds now, and no install runs in between. The dry run takes it as well.
  std::optional<InstallLock> lock;
  BackupInfo target;
  try {
    // Taken inside the try so that a refusal is reported, but declared outside it so that the lock
    // lasts until the function returns, restore included. The flag is false for a dry run: a run
    // that writes nothing clears nothing.
    lock.emplace(g, !args.dry_run);
    if (!args.backup_id.empty()) {
      target = store.Find(args.backup_id);
      // A backup ID alone could name another car's files, so it must agree with the typed mod and
      // car; otherwise the restore would change a car the user did not name.
      if (target.mod != mod || target.car != car)
        return Fails("restore", "backup " + args.backup_id + " is one of mod " + std::to_string(target.mod) +
                                    ", car " + std::to_string(target.car) + ", not of " + where +
                                    ". Nothing was changed.");
    } else {
      target = store.Latest(mod, car);
    }
  } catch (const Failure& failure) {
    return Fails("restore", std::string(failure.what()) + ". Nothing was changed.");
  }

  if (args.dry_run) {
    // The same checks as the restore's own, before anything is listed as to change.
    try {
      (void)PlanRestore(g.ProgramFolder, target);
    } catch (const Failure& refused) {
      return Fails("restore", std::string(refused.what()) + "\nThe restore would change nothing.");
    }
    const auto differing = store.FilesDifferingFromToday(target);
    // A set, for looking up each of the backup's files by its relative path.
    const std::set<std::string> changes(differing.begin(), differing.end());
    std::cout << "Dry run: nothing is restored, written or deleted.\n\n"
              << "Restore " << Describe(target) << " of " << Printable(target.car_label) << " (" << where << ")\n";
    for (const auto& entry : target.files) {
      // A file that differs is put back if the backup holds it, and removed if the backup recorded
      // it as absent. With 9 files of which 2 differ, one of them recorded as absent, the list
      // shows 7 unchanged, 1 restored and 1 removed, and the total says 2 of 9.
      const char* what = !changes.count(entry.relative) ? "unchanged" : entry.present ? "restored" : "removed";
      std::cout << "  " << what << "\t" << Printable(entry.relative) << "\n";
    }
    std::cout << "\n" << changes.size() << " of " << target.files.size()
              << " files would change; the current files would be backed up first.\n";
    return 0;
  }

  BackupInfo before;
  try {
    before = RestoreBackup(g.ProgramFolder, target);
  } catch (const Failure& failure) {
    // No "Nothing was changed" is added here, unlike above: the restore was already started, and
    // this function cannot tell how far it got.
    return Fails("restore", failure.what());
  }
  // The command printed for undoing this names no backup ID, so it goes through Latest. Once the
  // car has a newer backup, --backup with the ID printed here is needed instead.
  std::cout << "Restored " << Describe(target) << " of " << Printable(target.car_label) << " (" << where << "): "
            << target.files.size() << " files\n"
            << "  the files it replaced are backup " << before.id << "; vornak restore --mod " << mod << " --car "
            << car << " brings them back\n";
  return 0;
}

int RunBackups(const BackupsArgs& args) {
  int mod = 0, car = 0;
  // Either option is enough to ask for one car, so that a lone --mod is refused below and not
  // taken as a request for the full list.
  const bool one_car = !args.mod.empty() || !args.car.empty();
  if (one_car) {
    if (args.mod.empty() || args.car.empty())
      return UsageError("backups", kBackupsUsage, "--mod and --car go together");
    if (const auto bad = CheckCar(args.mod, args.car, mod, car)) return UsageError("backups", kBackupsUsage, *bad);
  }
  const BackupStore store(ResolveProgramFolder(args.sim_folder));
  StoreListing listing;
  try {
    listing = store.Scan();
  } catch (const Failure& failure) {
    return Fails("backups", failure.what());
  }
  // Takes just the readable backups out of the listing; its unreadable ones are still needed
  // below.
  std::vector<BackupInfo> backups = std::move(listing.backups);
  // The warnings below are narrowed to the car as well, but an unknown number counts as a match.
  // Asked for mod 1, car 2, a damaged manifest known only to be of mod 1 is reported, and one
  // known to be of mod 3 is not.
  if (one_car) std::erase_if(backups, [&](const BackupInfo& info) { return info.mod != mod || info.car != car; });
  // A manifest that cannot be read is no backup to list, but the user should know of it.
  for (const auto& damaged : listing.unreadable)
    if (!one_car || ((!damaged.mod || *damaged.mod == mod) && (!damaged.car || *damaged.car == car)))
      std::cerr << "vornak backups: the backup " << Printable(damaged.id) << " cannot be read ("
                << Printable(damaged.why) << ")\n";
  // The warnings went to stderr, so stdout carries the table alone. The header is printed even
  // when no backup follows, and damaged manifests do not change the status.
  std::cout << "id\ttime\tmod\tcar\tvariant\tfiles\tbytes stored\n";
  for (const auto& info : backups)
    std::cout << Printable(info.id) << "\t" << info.time << "\t" << info.mod << "\t" << info.car << "\t"
              << Printable(info.variant) << "\t" << info.files.size() << "\t" << info.bytes_stored << "\n";
  return 0;
}

}  // namespace vornak
