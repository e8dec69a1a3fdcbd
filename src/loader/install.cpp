#include "loader/install.h"

#include <cctype>
#include <filesystem>

#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

constexpr const char* kTargetNames[kSlotCount] = {"snd0.wav", "snd1.wav", "snd2.wav", "snd3.wav",
                                                  "snd4.wav", "snd5.wav", "snd6.wav"};

// The mark that WriteFileAtomically honours: a file without any write bit stays as it is.
bool IsReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & write) == fs::perms::none;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What a stop before the first copy leaves changed. The deletion of the mod executable
// comes before the install and stands even when the install then stops.
std::string UnchangedText(const std::string& deleted_exe) {
  if (deleted_exe.empty()) return kNothingInstalled;
  return "The mod executable " + Quoted(deleted_exe) + " was deleted; nothing else was changed.";
}

[[noreturn]] void Stopped(const Failure& failure, const std::string& state) {
  throw Failure(std::string("The install stopped. ") + failure.what() + ".\n\n" + state);
}

}  // namespace

std::string MissingRecordingMessage(int slot) { return "Sound " + std::to_string(slot) + kMissingRecordingTail; }

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // The system would end the name at a NUL and open another file than the one named.
  if (name.find('\0') != std::string::npos) return false;
  // A drive letter ("C:x.wav" is relative to that drive's current folder on Windows).
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return true;
}

// Every refusal here needs no file change to find, so a refused install leaves every
// file as it was.
InstallPlan PlanInstall(Loader& loader) {
  const Globals& g = loader.State();
  InstallPlan plan;
  plan.source_folder = ChassisSoundDir(g);
  for (int i = 0; i < kSlotCount; ++i) {
    plan.sources[i] = plan.source_folder + g.SoundFileNames[i];
    plan.targets[i] = InstalledSoundDir(g) + kTargetNames[i];
  }
  plan.profile_path = ProfilePath(g);
  plan.profile_text = FormatProfile(g.SoundParams, g.SoundFileNames);
  plan.options_path = OptionsFilePath(g);

  if (loader.OptionsLinesMod != g.Sel.ModIndex)
    throw InstallRefused(
        "The options file in memory is not the one of the selected mod, so it cannot be patched. "
        "Choose the mod again to read its options file.");
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string& name = g.SoundFileNames[i];
    if (!name.empty() && !IsBareFileName(name))
      throw InstallRefused("Sound " + std::to_string(i) + " names the recording " + Quoted(name) +
                           ", which is not a plain file name in the selected mod and chassis' QELTA sound directory.");
  }
  plan.options_lines = loader.OptionsFileLines;
  try {
    plan.options = PatchOptionsLines(g, plan.options_lines.lines);
  } catch (const Failure& failure) {
    throw InstallRefused("The options file " + Quoted(plan.options_path) + " cannot be patched: " + failure.what() +
                         ".");
  }
  std::vector<std::string> written(plan.targets.begin(), plan.targets.end());
  written.push_back(plan.profile_path);
  written.push_back(plan.options_path);
  for (const auto& path : written)
    if (IsReadOnly(path)) throw InstallRefused("The file " + Quoted(path) + " is read-only, so the install cannot replace it.");

  for (int i = 0; i < kSlotCount; ++i)
    if (!FileExists(plan.sources[i])) {
      plan.missing_slot = i;
      break;
    }
  return plan;
}

void CarryOutInstall(const InstallPlan& plan, const std::string& deleted_exe) {
  const std::string unchanged = UnchangedText(deleted_exe);
  // Each slot is tested just before its copy: a missing recording leaves the earlier
  // copies in place, and the user can put the file there and run the install again.
  for (int i = 0; i < kSlotCount; ++i) {
    // The message names the slot alone; after a deletion with no copy made, it also
    // says what did change.
    if (!FileExists(plan.sources[i]))
      throw Failure(i == 0 && !deleted_exe.empty() ? MissingRecordingMessage(i) + "\n\n" + unchanged
                                                   : MissingRecordingMessage(i));
    try {
      CopyFileAtomically(plan.sources[i], plan.targets[i]);
    } catch (const Failure& failure) {
      Stopped(failure, i == 0 ? unchanged
                              : "Sounds 0 to " + std::to_string(i - 1) +
                                    " were copied; the other sounds, the profile and the options file were not changed.");
    }
  }
  try {
    WriteFileAtomically(plan.profile_path, plan.profile_text);
  } catch (const Failure& failure) {
    Stopped(failure, "The seven sounds were copied; the profile and the options file were not changed.");
  }
  try {
    WriteFileAtomically(plan.options_path, JoinOptionsLines(plan.options_lines));
  } catch (const Failure& failure) {
    Stopped(failure, "The seven sounds were copied and the profile was written; the options file was not changed.");
  }
}

std::string ModExecutablePath(const Globals& g) {
  const std::string& name = g.Catalog.ModExecutable.at(g.Sel.ModIndex);
  return name.empty() ? std::string() : g.ProgramFolder + kSep + name;
}

ExeDeletion DeleteModExecutable(const Globals& g) {
  const std::string path = ModExecutablePath(g);
  if (path.empty() || !FileExists(path)) return ExeDeletion::NothingToDelete;
  try {
    DeleteFile(path);
  } catch (const Failure& failure) {
    throw Failure(std::string("The mod executable could not be deleted. ") + failure.what() + ".\n\n" +
                  kNothingInstalled);
  }
  return ExeDeletion::Deleted;
}

void RunInstallSteps(Loader& loader, bool exe_deleted) {
  const std::string deleted_exe = exe_deleted ? ModExecutablePath(loader.State()) : std::string();
  InstallPlan plan;
  try {
    plan = PlanInstall(loader);
  } catch (const InstallRefused& refused) {
    if (deleted_exe.empty()) throw;
    throw Failure(refused.Reason() + "\n\n" + UnchangedText(deleted_exe));
  }
  CarryOutInstall(plan, deleted_exe);
  // The patched lines are now the file's image, as they are after any patch.
  loader.OptionsFileLines = std::move(plan.options_lines);
}

void InstallSounds(Loader& loader, bool exe_deleted) {
  try {
    RunInstallSteps(loader, exe_deleted);
  } catch (const Failure& failure) {
    loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return;
  }
  loader.HostRef().EndProgram();
}

void SaveClick(Loader& loader) { InstallSounds(loader); }

void DeleteSaveClick(Loader& loader) {
  // The deletion comes first and stands on its own, as the button's caption says.
  ExeDeletion deletion = ExeDeletion::NothingToDelete;
  try {
    deletion = DeleteModExecutable(loader.State());
  } catch (const Failure& failure) {
    loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return;
  }
  InstallSounds(loader, deletion == ExeDeletion::Deleted);
}

}  // namespace vornak
