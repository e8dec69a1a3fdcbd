/*
 * Imports a car's sound set from an archive into its chassis folder, or with a dry run only shows
 * what would happen. RunImport reads the archive, takes the install lock, and then either plans
 * and prints or has the request carried out; both ways describe the plan through PrintSource and
 * PrintChanges. Failures of the archive, the lock or the import go to stderr through Fails and end
 * the run with 1. When an install is asked for, a successful import lets go of the lock and hands
 * over to RunInstall, whose status becomes the result.
 */
#include "app/cli_import.h"

#include <iostream>
#include <optional>

#include "app/cli.h"
#include "app/cli_install.h"
#include "backends/sound_archive.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/sound_set.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// Hands back the exit status so that a caller can print and return in one step; the calls that
// print a note drop it and carry on.
int Fails(const std::string& message) {
  std::cerr << "vornak import: " << Printable(message, true) << "\n";
  return 1;
}

constexpr const char* kKeepOption = "--keep-own-recordings";

// What the import changes, one line a file: the list the Loader's import shows too. The
// recordings the archive lacks come last, set apart, with what keeping them means.
void PrintChanges(std::ostream& out, const ImportPlan& plan) {
  for (const auto& file : plan.files) {
    // Tested in this order because an unchanged file exists too and must not be listed as
    // replaced. The words are padded to nine characters so that the paths line up.
    const char* what = file.unchanged ? "unchanged" : file.exists ? "replaced " : "added    ";
    out << "  " << what << "  " << Printable(file.relative) << "   <- " << Printable(file.entry)
        << (file.below ? "   (not beside the profile: the one of its name below it)" : "") << "\n";
  }
  for (const auto& entry : plan.ignored)
    out << "  ignored    " << Printable(entry) << "   (left by another system, not part of the sound set)\n";
  if (plan.kept.empty()) return;
  out << "\n  NOT IN THE ARCHIVE: the car's own " << (plan.kept.size() == 1 ? "recording stays" : "recordings stay")
      << "\n";
  for (const auto& kept : plan.kept) out << "  kept       " << Printable(kept.relative) << "\n";
  out << "  " << Printable(KeptRecordingsText(plan)) << "\n";
}

// Shared by the dry run and the real import, so both name the same way out.
std::string KeepNeeded(const std::string& reason) {
  return reason + "\nGive " + kKeepOption + " to import the profile over the car's own recordings all the same.";
}

// Without a manifest there is nothing to tell of the set's origin, and the line ends after the
// profile's path.
void PrintSource(std::ostream& out, const ImportPlan& plan) {
  out << "The profile " << Printable(plan.profile_entry);
  if (plan.manifest)
    out << ", exported by " << Printable(plan.manifest->tool) << " from " << Printable(plan.manifest->mod_label)
        << " / " << Printable(plan.manifest->car_label) << " (every file matches its manifest)";
  out << "\n";
}

}  // namespace

int RunImport(const ImportArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);
  if (args.keep_backups < 1) throw UsageFailure("--keep-backups must be 1 or more");
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);

  ImportRequest request;
  request.sim_folder = sim;
  request.mod = mod;
  request.car = car;
  request.profile = args.profile;
  request.check = CheckRecording;
  request.keep = args.keep_backups;
  request.keep_own = args.keep_own;
  try {
    // Done before the lock is taken, so an archive that cannot be read never holds up another run
    // on the folder.
    request.entries = ReadSoundArchiveFile(args.archive, &request.archive_bytes);
  } catch (const Failure& failure) {
    return Fails(failure.what());
  }

  // Optional so that it can be released before the install. A dry run passes false, as the export
  // does, because it only reads the folder.
  std::optional<InstallLock> lock;
  try {
    lock.emplace(sim, !args.dry_run);
  } catch (const Failure& failure) {
    return Fails(Sentence(failure.what()) + "\n\n" + kNothingChanged);
  }

  if (args.dry_run) {
    ImportPlan plan;
    try {
      plan = PlanImport(request);
      // Asked after the planning, so that it covers the whole time in which the folder's files
      // were read.
      lock->ConfirmUndisturbed();
    } catch (const SoundSetChoiceNeeded& choice) {
      return Fails(choice.Reason() + "\n(with --profile PATH)\n\nThe import would change nothing.");
    } catch (const SoundSetRefused& refused) {
      return Fails(refused.Reason() + "\n\nThe import would change nothing.");
    } catch (const Failure& failure) {
      return Fails(Sentence(failure.what()) + "\n\nThe import would change nothing.");
    }
    const ModCatalog& catalog = BuiltInCatalog();
    std::cout << "Dry run: nothing is written.\n\n"
              << "  mod " << mod << "  " << Printable(catalog.ModLabel[mod]) << "\n"
              << "  car " << car << "  " << Printable(catalog.CarLabel[mod][car]) << "\n\n"
              << "From " << Printable(args.archive) << "\n  ";
    PrintSource(std::cout, plan);
    if (plan.Changes()) {
      std::cout << "\nBack up first, into " << Printable(BackupStore(sim).Folder()) << "\n";
      // Of three files, one unchanged, one replaced and one new, this lists the last two, the new
      // one marked as absent: a backup has to record that too for a restore to bring back what was
      // there.
      for (const auto& file : plan.files)
        if (!file.unchanged)
          std::cout << "  " << Printable(file.relative)
                    << (file.exists ? "" : "   (does not exist: recorded as absent)") << "\n";
      std::cout << "  then keep the newest " << args.keep_backups << " backups of this car\n";
    }
    std::cout << "\nWrite into the chassis folder " << Printable(SpelledOnDisk(ChassisSoundDir(sim, mod, car))) << "\n";
    PrintChanges(std::cout, plan);
    std::cout << "\n";
    // The import itself refuses this, so the dry run promises no more.
    if (plan.Changes() && !plan.kept.empty() && !args.keep_own) {
      // Reached only when something would change; a folder that already holds the set passes even
      // if the archive lacks recordings. The plan is already printed, so the user can see which
      // recordings are meant before the run ends with 1.
      std::cout << "The import would be refused: the archive lacks recordings its profile names.\n";
      return Fails(KeepNeeded(KeptRecordingsText(plan)) + "\n\nThe import would change nothing.");
    }
    if (!plan.Changes())
      std::cout << "The import would change nothing: the chassis folder holds this sound set.\n";
    else
      std::cout << "The import would complete"
                << (plan.kept.empty() ? "." : ", keeping the car's own recordings above.") << "\n";
    // The install is only announced, not planned, since the profile it would read has not been
    // written.
    if (args.install)
      std::cout << "Then the car's install would run, with its own backup (vornak install --dry-run shows it once "
                   "the import is done).\n";
    return 0;
  }

  ImportPlan plan;
  // Declared outside the try because the import may set the note before it throws; the handler
  // below then prints it ahead of the failure.
  std::string backup_id, note;
  try {
    plan = RunImportRequest(request, &backup_id, &note);
  } catch (const SoundSetChoiceNeeded& choice) {
    return Fails(choice.Reason() + "\n(with --profile PATH)\n\n" + kNothingChanged);
  } catch (const SoundSetKeepNeeded& keep) {
    // Caught apart from other failures so that the message can name the option that lets the
    // import go ahead.
    return Fails(KeepNeeded(keep.Reason()) + "\n\n" + kNothingChanged);
  } catch (const Failure& failure) {
    if (!note.empty()) Fails(note);
    // No kNothingChanged here: a Failure of this general kind may come from any stage of the
    // import, so the message is left to speak for itself.
    return Fails(failure.what());
  }
  // A note on a successful import goes to stderr as well, but leaves the exit status alone.
  if (!note.empty()) Fails(note);
  std::cout << "Imported into " << Printable(BuiltInCatalog().CarLabel[mod][car]) << " (" << where << ") from "
            << Printable(args.archive) << "\n  ";
  PrintSource(std::cout, plan);
  PrintChanges(std::cout, plan);
  // With --install the car's latest backup becomes the install's: the way back is by id.
  if (plan.Changes())
    std::cout << "  the files it replaced or added are backup " << backup_id << "; vornak restore --mod " << mod
              << " --car " << car << (args.install ? " --backup " + backup_id : std::string())
              << " brings back what was there\n";
  else
    std::cout << "  the chassis folder held this sound set already: nothing was changed\n";
  if (!args.install) return 0;

  // The install takes the lock itself and reads the profile just written.
  lock.reset();
  std::cout << "\n";
  InstallArgs install;
  install.sim_folder = sim;
  install.mod = args.mod;
  install.car = args.car;
  install.keep_backups = args.keep_backups;
  install.voice = "vornak import";
  // Asks the install to spare the import's backup. With --keep-backups 1 the install's own backup
  // would be the newest, and the restore command printed above needs this older one.
  if (plan.Changes()) install.also_keep.push_back(backup_id);
  // The import is complete by now, so a failing install changes the exit status but does not take
  // the imported files back.
  return RunInstall(install);
}

namespace {

const MediaCommandRun kRun("import", RunImport);

}  // namespace

}  // namespace vornak
