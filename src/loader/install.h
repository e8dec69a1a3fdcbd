#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/loader.h"
#include "loader/options_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"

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

// True for a name that stays inside its folder: not empty, no "/" or "\", not "." or
// "..", no drive letter. Recording names come from a profile a user may have edited.
bool IsBareFileName(const std::string& name);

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
class InstallRefused : public Failure {
 public:
  explicit InstallRefused(const std::string& reason)
      : Failure(Sentence(reason) + "\n\n" + kNothingInstalled), m_reason(Sentence(reason)) {}
  const std::string& Reason() const { return m_reason; }

 private:
  std::string m_reason;
};

// What an operation will change, for the checks before its first change: the files it
// writes (with their new sizes), those it deletes, and those its backup saves first.
struct PlannedChanges {
  std::vector<std::string> written;
  std::vector<uint64_t> written_bytes;
  std::vector<std::string> removed;
  std::vector<std::string> backed_up;
};

// Throws Failure (the reason, worded for `operation`: "install", "restore") for what
// would stop the changes after the first: a folder in place of a file, a file that
// cannot be replaced (read-only, immutable, another's in a sticky folder), a folder that
// cannot be written into, a file the backup cannot read, a backup store that is a link
// or cannot be written, too little free space in whole blocks, the backup included.
void PreflightChanges(const std::string& sim_folder, const char* operation, const PlannedChanges& changes);

// How many backups of each car an install keeps unless told otherwise.
inline constexpr int kKeepBackups = 20;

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

// Saves `relative_files` of a car into the simulator folder's backup store. Throws
// InstallRefused ("The backup could not be made: ...") when it cannot be made; nothing
// was changed then. The caller holds the InstallLock.
BackupInfo BackUpBeforeChange(const std::string& sim_folder, int mod, int car,
                              const std::vector<std::string>& relative_files, const std::string& variant);

// After the operation a backup was made for: keeps it and the newest `keep` of the car
// when the operation changed anything, else takes it back. Gives the reason old copies
// were kept, when one was ("" otherwise).
std::string SettleBackup(const std::string& sim_folder, const BackupInfo& backup, bool changed, int keep,
                         const std::vector<std::string>& also_keep = {});

// What a restore will do, worked out before its first change.
struct RestorePlan {
  BackupInfo target;
  std::vector<std::string> paths;  // each file as the file system spells it
};

// Checks `target` (its paths and stored bytes: BackupDamaged names each bad file) and
// everything that can be known to fail before the first change, as an install's plan
// does: writable folders, replaceable files, free space with the backup of today's
// files. Throws Failure; nothing is changed.
RestorePlan PlanRestore(const std::string& sim_folder, const BackupInfo& target);

// Brings back `target` byte for byte: plans it, then saves the current state of its
// files as a backup of variant "restore", so the next restore undoes this one, then
// restores and keeps the newest `keep` of that car. Returns the backup of the state it
// replaced. The caller holds the InstallLock.
BackupInfo RestoreBackup(const std::string& sim_folder, const BackupInfo& target, int keep = kKeepBackups);

// ---- the Loader's side: its handlers build the request from the window's state ------

// The request for the Loader's selection with the lines the window holds, as its dry
// run would plan it. Throws InstallRefused when they are not the selected mod's.
InstallRequest LoaderInstallRequest(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr);

// The plan for the Loader's selection and the lines it holds; writes nothing.
InstallPlan PlanInstall(Loader& loader, bool delete_exe = false);

// The install of the Loader's selection: reads the options file again first (the caller
// holds the lock); when it changed since the Loader read it, the install is refused, the
// new lines are taken and nothing else is changed. Then RunInstallRequest; the Loader's
// OptionsFileLines then hold the lines written. Gives the options entries patched.
OptionsPatch RunInstallSteps(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr,
                             std::string* note = nullptr);

// Why an install that ran out of memory while it was planned did not start.
std::string OutOfMemoryReason(const std::string& sim_folder, int mod);

inline constexpr int kInstallLockWaitMs = 2000;

// Held for a whole install, restore, import or export and their dry runs, taken before
// anything they read is read: the simulator folder's lock, so no change interleaves with
// another or with a read, then the removal of the temporary files a killed one left in
// every folder the tool writes into. `change` false for what only reads (a dry run, an
// export): a shared lock, which needs no write access, taken beside other readers and
// never during a change, or none in a folder that cannot be written (ConfirmUndisturbed
// then says whether a change began meanwhile); and no clean-up. Throws Failure when a
// change (or, for a change, anyone) kept the lock for kInstallLockWaitMs or it cannot be
// taken; nothing was changed then.
class InstallLock {
 public:
  explicit InstallLock(const std::string& sim_folder, bool change = true);
  // Throws Failure when the lock was none and the simulator folder changed since it was
  // taken: what was read may be half of an install's. A reader calls it once it has read.
  void ConfirmUndisturbed() const;

 private:
  std::string m_sim_folder;
  FolderLock m_lock;
};

// The install command: the steps above, then the end of the program; or the message
// that stopped them, and a return.
void InstallSounds(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr);

// The Loader's two install buttons; each holds an InstallLock throughout and backs up
// the files it changes before the first change.
void SaveClick(Loader& loader);
void DeleteSaveClick(Loader& loader);

}  // namespace vornak
