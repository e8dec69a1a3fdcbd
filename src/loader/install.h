#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "loader/globals.h"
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
  OptionsPatch options;               // the entries found, as the dry run lists them
  OptionsFileContent options_lines;   // patched
  std::string options_text;           // options_lines joined: the bytes the install writes
  // The first slot whose recording is missing now, so the dry run can say where the
  // install would stop; nullopt when all seven are there. Only a forecast: the install
  // tests each slot again just before its copy.
  std::optional<int> missing_slot;
};

// An install refused for a reason found before any file changes (a read-only target,
// a recording name that leaves its folder, an options file that cannot be patched).
// what() is the reason and "Nothing was installed."; Reason() is the reason alone, for
// a command that deleted the mod executable first and says that instead.
class InstallRefused : public Failure {
 public:
  explicit InstallRefused(const std::string& reason)
      : Failure(reason + "\n\n" + kNothingInstalled), m_reason(reason) {}
  const std::string& Reason() const { return m_reason; }

 private:
  std::string m_reason;
};

// The plan for installing the current selection; writes nothing. Throws InstallRefused,
// also for what can be known to fail before the first change (a folder in place of a
// file, a folder it cannot write into, a recording it cannot read to its end, too little
// free space), up to the first missing recording. May throw std::bad_alloc: all the
// memory the install needs is taken here.
InstallPlan PlanInstall(Loader& loader);

// Carries out `plan`: for slot 0..6 in order, tests that sources[i] exists and copies
// it over targets[i]; then writes profile_text and the joined options_lines. Throws
// Failure with the message to show when it stops: the fixed one for a missing
// recording (the earlier copies stay), otherwise the reason and what was changed.
// `deleted_exe`: the mod executable the command has just deleted ("" for none), so a
// stop before the first copy says that rather than that nothing was installed.
void CarryOutInstall(const InstallPlan& plan, const std::string& deleted_exe = {});

// The mod executable of the current mod, or "" when the catalog names none.
std::string ModExecutablePath(const Globals& g);

// The outcome of a deletion that succeeded; a deletion that fails throws Failure.
enum class ExeDeletion { NothingToDelete, Deleted };

// Deletes the current mod's executable when it exists. Throws Failure with the message
// to show when it exists but cannot be deleted.
ExeDeletion DeleteModExecutable(const Globals& g);

// How many backups of each car an install keeps unless told otherwise.
inline constexpr int kKeepBackups = 20;

// The backup an install makes before its first change.
struct InstallBackup {
  std::string variant = kVariantSaveSounds;
  bool with_exe = false;  // the mod executable too, which the command deletes
  int keep = kKeepBackups;
};

// The files an install replaces or deletes, relative to the simulator folder: the seven
// installed sounds, the profile, the options file and, `with_exe`, the mod executable
// when the catalog names one.
std::vector<std::string> InstallBackupFiles(const Globals& g, bool with_exe);

// Saves InstallBackupFiles for the current selection into the simulator folder's
// backup store, then keeps the newest `backup.keep` of that car. Throws InstallRefused
// ("The backup could not be made: ...") when it cannot be made; nothing was changed then.
// The caller holds the InstallLock.
BackupInfo BackUpBeforeInstall(const Globals& g, const InstallBackup& backup);

// Deletes the mod executable as DeleteModExecutable does, after a backup that holds it
// (and the files the install then replaces) when there is one to delete. Throws Failure
// with the message to show, nothing changed. When nothing is deleted, no backup is made:
// the install's own (RunInstallSteps with `backup`) follows its plan.
ExeDeletion BackUpAndDeleteModExecutable(const Globals& g, int keep = kKeepBackups);

// Brings back `target` (a backup of the current mod and car, or any) byte for byte:
// first checks its stored bytes (BackupDamaged names each bad file; nothing changed),
// then saves the current state of its files as a backup of variant "restore", so the
// next restore undoes this one, then restores and prunes to `keep` per car. Returns the
// backup of the state it replaced. The caller holds the InstallLock.
BackupInfo RestoreBackup(const Globals& g, const BackupInfo& target, int keep = kKeepBackups);

// Plans the install of the current selection once and carries the plan out; the
// Loader's OptionsFileLines then hold the lines written. Throws Failure with the
// message to show (the program goes on), a lack of memory included. `exe_deleted`:
// the command has just deleted the mod executable. `backup`: made between the plan and
// the first copy (nullptr: none, or one made before the deletion). Gives the options
// entries patched.
OptionsPatch RunInstallSteps(Loader& loader, bool exe_deleted = false, const InstallBackup* backup = nullptr);

// Why an install that ran out of memory while it was planned did not start.
std::string OutOfMemoryReason(const Globals& g);

inline constexpr int kInstallLockWaitMs = 2000;

// Held for a whole install command: the simulator folder's lock, so two installs never
// interleave, then the removal of the temporary files a killed install left in the
// folders an install writes. Throws Failure when another install kept the lock for
// kInstallLockWaitMs; nothing was changed then.
class InstallLock {
 public:
  explicit InstallLock(const Globals& g);

 private:
  FolderLock m_lock;
};

// The install command: the steps above, then the end of the program; or the message
// that stopped them, and a return.
void InstallSounds(Loader& loader, bool exe_deleted = false, const InstallBackup* backup = nullptr);

// The Loader's two install buttons; each holds an InstallLock throughout and backs up
// the files it changes before the first change.
void SaveClick(Loader& loader);
void DeleteSaveClick(Loader& loader);

}  // namespace vornak
