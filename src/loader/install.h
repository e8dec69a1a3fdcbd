#pragma once
// The install of one car's sounds: its plan, worked out once from a request, and the
// steps that carry it out through the shared sequence of folder_change.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "loader/options_file.h"
#include "platform/failure.h"

namespace vornak {

inline constexpr const char* kMissingRecordingTail =
    " does not exist in the selected mod and chassis' QELTA sound directory.";
inline constexpr const char* kNothingInstalled = "Nothing was installed.";

// "Sound", a space, the slot digit and the tail above.
std::string MissingRecordingMessage(int slot);

// The sounds an install copies before it reaches `slot`, for saying what a stop there
// leaves: "sounds 0 to 3 were copied (to snd0.wav .. snd3.wav)", "sound 0 was copied (to
// snd0.wav)", "... would be copied ..." when not `done`; "" for slot 0.
std::string SoundsCopiedText(int slot, bool done);

// Everything an install will do, worked out once from the state without touching a
// file: the dry run prints it and the install carries it out, so the two cannot differ.
struct InstallPlan {
  std::string source_folder;
  std::array<std::string, kSlotCount> sources;
  std::array<std::string, kSlotCount> targets;
  std::string profile_path;
  std::string profile_text;  // the bytes the install writes
  std::string options_path;
  OptionsPatch options;              // the entries found, as the dry run lists them
  OptionsFileContent options_lines;  // patched
  std::string options_text;          // options_lines joined: the bytes the install writes
  // The first slot whose recording is missing now, so the dry run can say where the
  // install would stop; nullopt when all seven are there. Only a forecast: the install
  // tests each slot again just before its copy.
  std::optional<int> missing_slot;
  // The mod executable the command deletes before its first copy ("" for none: not
  // asked, not named by the catalog, or not there).
  std::string exe_path;
  // What the install replaces or deletes, relative to the simulator folder, in order:
  // the backup saves exactly these. Nothing else is touched, so a folder where the mod
  // executable or a sound after a missing one would go is left alone.
  std::vector<std::string> backup_files;
  // The files that already hold the bytes the install would write them with (regular
  // files, not links): left alone, as an import leaves a file that holds the archive's.
  std::array<bool, kSlotCount> sound_in_place{};
  bool profile_in_place = false;
  bool options_in_place = false;
  // True when the install changes any byte (else it keeps no backup and prunes none).
  bool Changes() const {
    if (!exe_path.empty()) return true;
    const int copies = missing_slot.value_or(kSlotCount);
    for (int i = 0; i < copies; ++i)
      if (!sound_in_place[i]) return true;
    return !missing_slot && !(profile_in_place && options_in_place);
  }
};

// An install refused for a reason found before any file changes (a read-only target,
// a recording name that leaves its folder, an options file that cannot be patched).
// what() is the reason and "Nothing was installed."; Reason() is the reason alone, for
// a command that deleted the mod executable first and says that instead.
class InstallRefused : public ChangeRefused {
 public:
  explicit InstallRefused(const std::string& reason) : ChangeRefused(reason, kNothingInstalled) {}
};

// The backup an install makes before its first change.
struct InstallBackup {
  std::string variant = kVariantSaveSounds;
  int keep = kKeepBackups;
  // Backups of the car the same command has named as the way back (an import's, before
  // its install): kept whatever `keep` says.
  std::vector<std::string> also_keep = {};
};

// What an install is asked to do, as values: the Loader builds one from its state and
// the command line builds one from its arguments, so neither replays the other.
struct InstallRequest {
  std::string sim_folder;  // without a trailing separator
  int mod = 0;
  int car = 0;
  // The profile to write: the seven slots' values and recordings.
  ChassisSetting profile;
  // The mod's options file as read under the lock.
  OptionsFileContent options;
  // Delete the mod executable first ("Save Sounds and Delete Mod Exe").
  bool delete_exe = false;
  // Made between the plan and the first change; nullopt: none.
  std::optional<InstallBackup> backup = InstallBackup{};
};

// The plan for `request`; writes nothing. Throws InstallRefused, also for what can be
// known to fail before the first change (a folder in place of a file, a folder it cannot
// write into, a file it cannot replace, a recording it cannot read to its end, too little
// free space counted in the file system's blocks with the backup's own bytes, a backup
// store it cannot write), up to the first missing recording. May throw std::bad_alloc:
// all the memory the install needs is taken here. The caller holds the InstallLock.
InstallPlan PlanInstall(const InstallRequest& request);

// Plans `request` once, backs up what the plan changes, carries the plan out and keeps
// the car's newest backups; gives the plan carried out. Throws Failure with the message
// to show, a lack of memory included. `note`: why old backups were kept, when they were.
// The caller holds the InstallLock.
InstallPlan RunInstallRequest(const InstallRequest& request, std::string* note = nullptr);

// Carries out `plan`: deletes plan.exe_path when set, then for slot 0..6 in order tests
// that sources[i] exists and copies it over targets[i]; then writes profile_text and the
// joined options_lines. A file the plan found in place is not written again. Throws Failure with the message to show when it stops: the fixed
// one for a missing recording (the earlier copies stay), otherwise the reason and what
// was changed. `changed` (when given) is set once the first change is made.
void CarryOutInstall(const InstallPlan& plan, bool* changed = nullptr);

// Why an install that ran out of memory while it was planned did not start.
std::string OutOfMemoryReason(const std::string& sim_folder, int mod);

}  // namespace vornak
