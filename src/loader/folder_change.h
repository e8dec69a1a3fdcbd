#pragma once
// What every change of the simulator folder shares, in the order it runs: the lock, the
// pre-flight of the planned changes, the backup before the first change and its settling
// after the last. The install, the restore and the import each add only their own plan
// and writes; the export takes the lock alone.
#include <cstdint>
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

inline constexpr const char* kNothingChanged = "Nothing was changed.";

// An operation refused for a reason found before any file changed. what() is the reason
// and, after a blank line, the operation's own line saying nothing changed; Reason() is
// the reason alone, for a caller that says what was left in its own words.
class ChangeRefused : public Failure {
 public:
  ChangeRefused(const std::string& reason, const std::string& unchanged)
      : Failure(Sentence(reason) + "\n\n" + unchanged), m_reason(Sentence(reason)) {}
  const std::string& Reason() const { return m_reason; }

 private:
  std::string m_reason;
};

// True for a name that stays inside its folder: not empty, no "/" or "\", not "." or
// "..", no drive letter. Recording names come from a profile a user may have edited.
bool IsBareFileName(const std::string& name);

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

// How many backups of each car an operation keeps unless told otherwise.
inline constexpr int kKeepBackups = 20;

// Saves `relative_files` of a car into the simulator folder's backup store. Throws
// ChangeRefused ("The backup could not be made: ...", then `unchanged`, the operation's
// own line) when it cannot be made; nothing was changed then. The caller holds the
// InstallLock.
BackupInfo BackUpBeforeChange(const std::string& sim_folder, int mod, int car,
                              const std::vector<std::string>& relative_files, const std::string& variant,
                              const std::string& unchanged);

// After the operation a backup was made for: keeps it and the newest `keep` of the car
// when the operation changed anything, else takes it back. Gives the reason old copies
// were kept, when one was ("" otherwise).
std::string SettleBackup(const std::string& sim_folder, const BackupInfo& backup, bool changed, int keep,
                         const std::vector<std::string>& also_keep = {});

}  // namespace vornak
