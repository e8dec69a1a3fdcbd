#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "loader/globals.h"
#include "loader/loader.h"
#include "loader/options_file.h"

namespace vornak {

inline constexpr const char* kMissingRecordingTail =
    " does not exist in the selected mod and chassis' QELTA sound directory.";

// "Sound", a space, the slot digit and the tail above.
std::string MissingRecordingMessage(int slot);

// True for a name that stays inside its folder: not empty, no "/" or "\", not "." or
// "..", no drive letter. Recording names come from a profile a user may have edited.
bool IsBareFileName(const std::string& name);

// Everything an install would do, worked out without touching a file.
struct InstallPlan {
  std::string source_folder;
  std::array<std::string, kSlotCount> sources;
  std::array<std::string, kSlotCount> targets;
  std::string profile_path;
  std::string profile_text;
  std::string options_path;
  OptionsPatch options;
  OptionsFileContent options_lines;  // as they would be written
  // The first message the install would stop with, if any (its slot, for a missing
  // recording); empty when it would complete.
  std::string problem;
  int missing_slot = -1;
};

// What an install of the current selection would do; writes nothing.
InstallPlan PlanInstall(Loader& loader);

// The mod executable of the current mod, or "" when the catalog names none.
std::string ModExecutablePath(const Globals& g);

enum class ExeDeletion { NothingToDelete, Deleted, Failed };

// Deletes the current mod's executable when it exists. Failed (after an error message)
// when it exists but cannot be deleted.
ExeDeletion DeleteModExecutable(Loader& loader);

// Copies the seven recordings, writes the profile and patches the options file. True
// when every step ran; false after the message that stopped it (the program goes on).
// `exe_deleted`: the command has just deleted the mod executable, so a stop before the
// first copy says that rather than that nothing was installed.
bool RunInstallSteps(Loader& loader, bool exe_deleted = false);

// The install command: the steps above, then the end of the program.
void InstallSounds(Loader& loader, bool exe_deleted = false);

// The Loader's two install buttons.
void SaveClick(Loader& loader);
void DeleteSaveClick(Loader& loader);

}  // namespace vornak
