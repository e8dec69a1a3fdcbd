#include "loader/loader_install.h"

#include <optional>

#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "loader/options_lines.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

InstallRequest LoaderInstallRequest(Loader& loader, bool delete_exe, const InstallBackup* backup) {
  if (loader.OptionsLinesMod != loader.Sel.ModIndex)
    throw InstallRefused("The options file in memory is not the one of the selected mod, so it cannot be patched. "
                         "Choose the mod again to read its options file.");
  InstallRequest request;
  request.sim_folder = loader.SimFolder();
  request.mod = loader.Sel.ModIndex;
  request.car = loader.Sel.CarIndex;
  request.profile = loader.Chassis;
  request.options = loader.OptionsFileLines;
  request.delete_exe = delete_exe;
  request.backup = backup ? std::optional<InstallBackup>(*backup) : std::nullopt;
  return request;
}

InstallPlan PlanInstall(Loader& loader, bool delete_exe) {
  return PlanInstall(LoaderInstallRequest(loader, delete_exe));
}

namespace {

// The options file as it is now, under the lock, against what the Loader read: another
// program (a restore, the mod manager, the user) may have written it since.
void RefuseAStaleOptionsFile(Loader& loader) {
  if (loader.OptionsLinesMod != loader.Sel.ModIndex) return;  // the request says why
  const std::string path = OptionsFilePath(loader.SimFolder(), loader.Sel.ModIndex);
  // Something in the way of the file itself is the plan's to refuse, with its reason.
  if (IsFolderEntry(path) || !CaseAmbiguity(path).empty()) return;
  std::optional<std::string> now;
  WithContext<InstallRefused>(
      "The options file " + Quoted(path) + " cannot be read again before the install. ",
      [&] {
        if (FileExists(path)) now = ReadFileBytes(path);
      },
      ".");
  std::optional<OptionsFileContent> lines;
  if (now) lines = SplitOptionsFile(*now);
  if (lines && *lines == loader.OptionsFileLines) return;
  if (lines) {
    loader.OptionsFileLines = std::move(*lines);
  } else {
    loader.OptionsLinesMod = -1;
  }
  throw InstallRefused("The options file " + Quoted(path) +
                       (now ? " was changed by another program since the Loader read it. It has been read again; "
                              "press the button again to install onto it as it is now."
                            : " was removed since the Loader read it."));
}

}  // namespace

OptionsPatch RunInstallSteps(Loader& loader, bool delete_exe, const InstallBackup* backup, std::string* note) {
  InstallRequest request;
  try {
    RefuseAStaleOptionsFile(loader);
    request = LoaderInstallRequest(loader, delete_exe, backup);
  } catch (const std::bad_alloc&) {
    throw InstallRefused(OutOfMemoryReason(loader.SimFolder(), loader.Sel.ModIndex));
  }
  InstallPlan done = RunInstallRequest(request, note);
  // The patched lines are now the file's image, as they are after any patch.
  loader.OptionsFileLines = std::move(done.options_lines);
  return std::move(done.options);
}

namespace {

// The install's steps, or the message that stopped them; true when they all ran.
bool InstallCompleted(Loader& loader, bool delete_exe, const InstallBackup* backup) {
  try {
    RunInstallSteps(loader, delete_exe, backup);
  } catch (const Failure& failure) {
    loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return false;
  }
  return true;
}

// Installs holding the simulator folder's lock; a busy lock is shown and returns. The
// program ends once the lock is let go: nothing of the install is left behind.
void LockedInstall(Loader& loader, bool delete_exe, const InstallBackup& backup) {
  bool completed = false;
  {
    std::optional<InstallLock> lock;
    try {
      lock.emplace(loader.SimFolder());
    } catch (const Failure& failure) {
      loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
      return;
    }
    completed = InstallCompleted(loader, delete_exe, &backup);
  }
  if (completed) loader.HostRef().EndProgram(kEndedNormally);
}

}  // namespace

void InstallSounds(Loader& loader, bool delete_exe, const InstallBackup* backup) {
  if (InstallCompleted(loader, delete_exe, backup)) loader.HostRef().EndProgram(kEndedNormally);
}

void SaveClick(Loader& loader) { LockedInstall(loader, false, InstallBackup{}); }

void DeleteSaveClick(Loader& loader) { LockedInstall(loader, true, InstallBackup{kVariantSaveSoundsDeleteExe}); }

}  // namespace vornak
