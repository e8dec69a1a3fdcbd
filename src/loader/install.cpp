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
constexpr const char* kNothingChanged = "Nothing was installed.";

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
std::string UnchangedText(const Globals& g, bool exe_deleted) {
  if (!exe_deleted) return kNothingChanged;
  return "The mod executable " + Quoted(ModExecutablePath(g)) + " was deleted; nothing else was changed.";
}

// Fills the plan and returns the first refusal that needs no file change to find, so
// that a refused install leaves every file as it was. The reason comes without what
// was left unchanged, which depends on the command.
std::string Preflight(Loader& loader, InstallPlan& plan) {
  const Globals& g = loader.State();
  plan.source_folder = ChassisSoundDir(g);
  for (int i = 0; i < kSlotCount; ++i) {
    plan.sources[i] = plan.source_folder + g.SoundFileNames[i];
    plan.targets[i] = InstalledSoundDir(g) + kTargetNames[i];
  }
  plan.profile_path = ProfilePath(g);
  plan.profile_text = FormatProfile(g.SoundParams, g.SoundFileNames);
  plan.options_path = OptionsFilePath(g);

  if (loader.OptionsLinesMod != g.Sel.ModIndex)
    return "The options file in memory is not the one of the selected mod, so it cannot be patched. "
           "Choose the mod again to read its options file.";
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string& name = g.SoundFileNames[i];
    if (!name.empty() && !IsBareFileName(name))
      return "Sound " + std::to_string(i) + " names the recording " + Quoted(name) +
             ", which is not a plain file name in the selected mod and chassis' QELTA sound directory.";
  }
  plan.options_lines = loader.OptionsFileLines;
  try {
    plan.options = PatchOptionsLines(g, plan.options_lines.lines);
  } catch (const Failure& failure) {
    return "The options file " + Quoted(plan.options_path) + " cannot be patched: " + failure.what() + ".";
  }
  std::vector<std::string> written(plan.targets.begin(), plan.targets.end());
  written.push_back(plan.profile_path);
  written.push_back(plan.options_path);
  for (const auto& path : written)
    if (IsReadOnly(path))
      return "The file " + Quoted(path) + " is read-only, so the install cannot replace it.";
  return {};
}

void ShowError(Loader& loader, const std::string& text) {
  loader.HostRef().ShowMessage(text, Icon::Error, kLoaderTitle);
}

void ShowStopped(Loader& loader, const Failure& failure, const std::string& state) {
  ShowError(loader, std::string("The install stopped. ") + failure.what() + ".\n\n" + state);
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

InstallPlan PlanInstall(Loader& loader) {
  InstallPlan plan;
  plan.problem = Preflight(loader, plan);
  if (!plan.problem.empty()) {
    plan.problem += "\n\n" + std::string(kNothingChanged);
    return plan;
  }
  for (int i = 0; i < kSlotCount; ++i)
    if (!FileExists(plan.sources[i])) {
      plan.problem = MissingRecordingMessage(i);
      plan.missing_slot = i;
      break;
    }
  return plan;
}

std::string ModExecutablePath(const Globals& g) {
  const std::string& name = g.Catalog.ModExecutable.at(g.Sel.ModIndex);
  return name.empty() ? std::string() : g.ProgramFolder + kSep + name;
}

ExeDeletion DeleteModExecutable(Loader& loader) {
  const std::string path = ModExecutablePath(loader.State());
  if (path.empty() || !FileExists(path)) return ExeDeletion::NothingToDelete;
  try {
    DeleteFile(path);
  } catch (const Failure& failure) {
    ShowError(loader, std::string("The mod executable could not be deleted. ") + failure.what() + ".\n\n" +
                          kNothingChanged);
    return ExeDeletion::Failed;
  }
  return ExeDeletion::Deleted;
}

bool RunInstallSteps(Loader& loader, bool exe_deleted) {
  const std::string unchanged = UnchangedText(loader.State(), exe_deleted);
  InstallPlan plan;
  if (const std::string refusal = Preflight(loader, plan); !refusal.empty()) {
    ShowError(loader, refusal + "\n\n" + unchanged);
    return false;
  }
  // Each slot is tested just before its copy: a missing recording leaves the earlier
  // copies in place, and the user can put the file there and run the install again.
  for (int i = 0; i < kSlotCount; ++i) {
    if (!FileExists(plan.sources[i])) {
      // The message names the slot alone; after a deletion with no copy made, it
      // also says what did change.
      ShowError(loader, i == 0 && exe_deleted ? MissingRecordingMessage(i) + "\n\n" + unchanged
                                              : MissingRecordingMessage(i));
      return false;
    }
    try {
      CopyFileAtomically(plan.sources[i], plan.targets[i]);
    } catch (const Failure& failure) {
      ShowStopped(loader, failure,
                  i == 0 ? unchanged
                         : "Sounds 0 to " + std::to_string(i - 1) +
                               " were copied; the other sounds, the profile and the options file were not changed.");
      return false;
    }
  }
  try {
    WriteChassisProfile(loader.State());
  } catch (const Failure& failure) {
    ShowStopped(loader, failure, "The seven sounds were copied; the profile and the options file were not changed.");
    return false;
  }
  try {
    PatchOptionsFile(loader.State(), loader.OptionsFileLines);
  } catch (const Failure& failure) {
    ShowStopped(loader, failure,
                "The seven sounds were copied and the profile was written; the options file was not changed.");
    return false;
  }
  return true;
}

void InstallSounds(Loader& loader, bool exe_deleted) {
  if (RunInstallSteps(loader, exe_deleted)) loader.HostRef().EndProgram();
}

void SaveClick(Loader& loader) { InstallSounds(loader); }

void DeleteSaveClick(Loader& loader) {
  // The deletion comes first and stands on its own, as the button's caption says.
  const ExeDeletion deletion = DeleteModExecutable(loader);
  if (deletion == ExeDeletion::Failed) return;
  InstallSounds(loader, deletion == ExeDeletion::Deleted);
}

}  // namespace vornak
