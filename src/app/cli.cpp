#include "app/cli.h"

#include <cstdint>
#include <iostream>
#include <optional>

#include "loader/catalog.h"
#include "loader/profile.h"
#include "loader/sim_folder.h"
#include "loader/sim_folder_store.h"
#include "platform/file_system.h"
#include "platform/identity.h"
#include "platform/output_file.h"
#include "platform/printable.h"

namespace vornak {


// Leaves the status at its default, kUsageError; the constructor that takes a status is for a
// folder that was named but does not fit.
NoSimFolder::NoSimFolder(const std::string& remembered_gone)
    : Failure(
          (remembered_gone.empty() ? std::string("no simulator folder") : RememberedFolderGoneText(remembered_gone)) +
          ": run vornak inside the simulator's folder, give it with --sim-folder DIR, or choose it once in the "
          "window program (vornak, or vornak --choose-sim-folder), which remembers it") {}

namespace {

// The folder ChooseSimFolder picks, without the separators it may end with.
std::string ChosenSimFolder(const std::string& sim_folder) {
  // The settings file is read only when it is needed: a run that has taken on the folder
  // owner's identity may not be able to read the invoking user's.
  std::string remembered, unreadable;
  if (sim_folder.empty()) {
    try {
      remembered = SimFolderStore().Remembered();
    } catch (const Failure& failure) {
      unreadable = failure.what();  // said only when no other folder serves
    }
  }
  const SimFolderChoice choice = ChooseSimFolder(sim_folder, ExecutableFolder(), CurrentFolder(), remembered);
  if (choice.folder.empty() && !unreadable.empty())
    throw NoSimFolder("no simulator folder, and the remembered one is unknown: " + unreadable +
                          "; repair or remove that file, or give the folder with --sim-folder DIR",
                      kUsageError);
  if (choice.folder.empty()) throw NoSimFolder(choice.remembered_gone);
  std::string folder = choice.folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

std::string ResolveProgramFolder(const std::string& sim_folder) {
  const std::string folder = ChosenSimFolder(sim_folder);
  // The other sources were chosen for holding the layout; a named folder may not.
  if (!sim_folder.empty() && !HoldsSimulatorLayout(folder))
    throw NoSimFolder(NotASimFolderText(folder) + "; give the simulator's folder with --sim-folder DIR", 1);
  return folder;
}

std::string EnterSimFolder(const std::string& sim_folder, const std::string& voice) {
  const std::string chosen = ChosenSimFolder(sim_folder);
  if (const std::optional<FolderOwner> owner = TakeFolderOwnersIdentity(chosen)) {
    const std::string uid = "uid " + std::to_string(owner->uid);
    std::cerr << voice << ": running as "
              << (owner->name.empty() ? uid + " (no account of that number)"
                                      : "user " + Printable(owner->name) + " (" + uid + ")")
              << ", who owns the simulator folder \"" << Printable(chosen) << "\"\n";
  }
  return ResolveProgramFolder(chosen);
}

std::optional<ChassisOnDisk> ReadChassisOnDisk(const std::string& command, const std::string& sim_folder,
                                               CarChoice choice) {
  ChassisOnDisk chassis;
  chassis.sim_folder = ResolveProgramFolder(sim_folder);
  chassis.car = choice;
  const std::string path = ProfilePath(chassis.sim_folder, choice.mod, choice.car);
  const std::string where = "mod " + std::to_string(choice.mod) + ", car " + std::to_string(choice.car);
  const std::string profile = SpelledOnDisk(path);
  if (!FileExists(profile)) {
    // Named as far as it is on disk, never in the catalog's spelling.
    std::cerr << command << ": the profile " << Quoted(Printable(profile)) << " of " << where << " does not exist.\n";
    return std::nullopt;
  }
  try {
    chassis.profile = ParseProfile(ReadFileBytes(profile));
  } catch (const ProfileDamaged& damage) {
    std::cerr << command << ": " << kProfileDamagedMessage << "\n  " << profile << ": " << damage.what() << "\n";
    return std::nullopt;
  } catch (const Failure& failure) {
    // Not damaged: no permission or a disk error, which the reason names.
    std::cerr << command << ": "
              << Printable(
                     Sentence("the profile " + Quoted(profile) + " of " + where + " cannot be read: " + failure.what()))
              << "\n";
    return std::nullopt;
  }
  const std::string folder = ChassisSoundDir(chassis.sim_folder, choice.mod, choice.car);
  for (int slot = 0; slot < kSlotCount; ++slot)
    chassis.sound_paths[slot] = SpelledOnDisk(folder + chassis.profile.SoundFileNames[slot]);
  return chassis;
}

void CheckOutOption(const std::string& out) {
  if (out == "-") return;
  if (const std::string why = WhyNotAnOutputFile(out); !why.empty())
    throw UsageFailure("--out: " + Quoted(out) + " " + why.substr(why.find(' ') + 1) +
                       "; it takes a regular file, which is replaced, or a new name. For standard output give "
                       "--out - (and > or | to send it on)");
}

}  // namespace vornak
