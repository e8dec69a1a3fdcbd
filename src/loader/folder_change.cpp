#include "loader/folder_change.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "loader/catalog.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// The mark that WriteFileAtomically honours: a file without any write bit stays as it is.
// A link is replaced by the file, whatever its target allows, so it is never read-only.
bool IsReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(SpelledOnDisk(path), ec);
  if (ec || !fs::is_regular_file(status)) return false;
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & write) == fs::perms::none;
}

// The nearest folder of `folder` (ends with a separator) that exists: a restore creates
// the rest, so that is where it must be able to write.
std::string ExistingFolder(std::string folder) {
  while (!folder.empty() && !DirectoryExists(folder)) {
    folder.pop_back();
    folder = FolderOf(folder);
    if (folder == ".") break;
  }
  return folder;
}

uint64_t InBlocks(uint64_t bytes, uint64_t block) { return (bytes + block - 1) / block * block; }

// More than a backup manifest takes: its lines of time, car and variant, its seal, and
// per file its size, SHA-256 and mode besides the path.
constexpr uint64_t kManifestBoundBytes = 1024;
constexpr uint64_t kManifestBoundPerFile = 128;

}  // namespace

void PreflightChanges(const std::string& sim_folder, const char* operation, const PlannedChanges& changes) {
  const std::string op = operation;
  // A file or folder is named as it is spelled on disk, whatever case the catalog has.
  const auto named = [](const std::string& path) { return Quoted(SpelledOnDisk(path)); };
  std::vector<std::string> touched = changes.written;
  touched.insert(touched.end(), changes.removed.begin(), changes.removed.end());
  for (const auto& path : touched) {
    if (IsFolderEntry(path))
      throw Failure("The file " + named(path) + " is a folder, so the " + op + " cannot replace it.");
    if (const std::string why = WhyNotReplaceable(path); !why.empty())
      throw Failure(Sentence("The " + op + " cannot replace the file " + named(path) + ": " + why));
  }
  for (const auto& path : changes.written)
    if (IsReadOnly(path))
      throw Failure("The file " + named(path) + " is read-only, so the " + op + " cannot replace it.");

  std::set<std::string> folders;
  for (const auto& path : touched) folders.insert(ExistingFolder(FolderOf(path)));
  for (const auto& folder : folders) {
    WithContext(
        "The " + op + " cannot write into the folder " + named(folder) + ". ", [&] { ProbeFolderWritable(folder); },
        ".");
  }

  // The backup reads every file it saves; one it cannot read would stop it.
  std::vector<uint64_t> backup_sizes;
  uint64_t manifest_bytes = kManifestBoundBytes;
  for (const auto& path : changes.backed_up) {
    manifest_bytes += path.size() + kManifestBoundPerFile;
    if (NoFileThere(path)) continue;  // nothing to back up: recorded as absent
    if (const std::string why = WhyNotReadable(path); !why.empty())
      throw Failure("The backup could not be made: " + named(path) + " cannot be read (" + why + ").");
    backup_sizes.push_back(
        WithContext("The backup could not be made: ", [&] { return OpenableFileSize(path); }, "."));
  }
  if (!changes.backed_up.empty()) {
    WithContext(
        "The backup could not be made: ", [&] { BackupStore(sim_folder).CheckWritable(); }, ".");
  }

  // The whole need of each disk, in whole blocks of that disk, is added up before any is
  // compared with its free space, so that a refusal names all of it the first time: the
  // new bytes of every file (each temporary file stands beside the old one until its
  // rename), and in the simulator folder's the backup's copies (counted as if none were
  // stored yet), its manifest and its two folders.
  struct DiskNeed {
    uint64_t bytes = 0;
    uint64_t free_bytes = 0;
    std::string folder;  // the first folder of the operation's on that disk
  };
  std::vector<uint64_t> disks;  // in the order first met
  std::map<uint64_t, DiskNeed> needed;
  const auto need = [&](const std::string& folder, uint64_t bytes) {
    const FolderSpace space = WithContext(
        "The " + op + " cannot tell the free space. ", [&] { return SpaceOf(folder); }, ".");
    auto [entry, added] = needed.try_emplace(space.device);
    if (added) {
      disks.push_back(space.device);
      entry->second.folder = folder;
      entry->second.free_bytes = space.free_bytes;
    }
    // One block more for each file: its folder may need one for the new name.
    entry->second.bytes += InBlocks(bytes, space.block) + space.block;
  };
  if (!changes.backed_up.empty()) {
    const std::string store = sim_folder + kSep;
    for (const uint64_t size : backup_sizes) need(store, size);
    need(store, manifest_bytes);
    need(store, 0);  // the objects folder, the manifests folder: a block each, at most
    need(store, 0);
  }
  for (size_t i = 0; i < changes.written.size(); ++i)
    need(ExistingFolder(FolderOf(changes.written[i])), changes.written_bytes.at(i));
  std::string short_of;
  for (const uint64_t disk : disks) {
    const DiskNeed& n = needed.at(disk);
    if (n.bytes <= n.free_bytes) continue;
    short_of += std::string(short_of.empty() ? "" : ", and ") + std::to_string(n.bytes) + " bytes on the disk of " +
                named(n.folder) + ", which has " + std::to_string(n.free_bytes) + " bytes free";
  }
  if (!short_of.empty())
    throw Failure("The " + op + " needs " + short_of + " (" +
                  (changes.backed_up.empty() ? "the files it writes" : "the files it writes and their backup") +
                  ", in whole blocks of the disk).");
}

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // The system would end the name at a NUL and open another file than the one named.
  if (name.find('\0') != std::string::npos) return false;
  // A drive letter ("C:x.wav" is relative to that drive's current folder on Windows).
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return true;
}

BackupInfo BackUpBeforeChange(const std::string& sim_folder, int mod, int car,
                              const std::vector<std::string>& relative_files, const std::string& variant,
                              const std::string& unchanged) {
  BackupStore store(sim_folder);
  const ModCatalog& catalog = BuiltInCatalog();
  const BackupMeta meta{mod, car, catalog.ModLabel.at(mod), catalog.CarLabel.at(mod).at(car), variant};
  std::string why;
  try {
    return store.Save(relative_files, meta);
  } catch (const Failure& failure) {
    why = failure.what();
  } catch (const std::bad_alloc&) {
    why = "there was not enough memory";
  }
  // The store's own failures already say that the backup could not be made.
  const std::string prefix = "The backup could not be made: ";
  if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
  throw ChangeRefused(prefix + why, unchanged);
}

std::string SettleBackup(const std::string& sim_folder, const BackupInfo& backup, bool changed, int keep,
                         const std::vector<std::string>& also_keep) {
  BackupStore store(sim_folder);
  // Old backups are a convenience: what cannot be removed now is removed next time.
  try {
    if (!changed) {
      store.Discard(backup);
      return {};
    }
    return store.Prune(backup.mod, backup.car, keep, also_keep).held_back;
  } catch (const Failure& failure) {
    return std::string("Old backups were not pruned: ") + failure.what();
  } catch (const std::bad_alloc&) {
    return "Old backups were not pruned: there was not enough memory";
  }
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Each folder below the simulator folder that the catalog's paths name (the root, sound/,
// every mod's and chassis's folder, every options folder), found by one walk that lists a
// folder once: resolving the 81 cars' paths one by one lists the same folders hundreds of
// times. A name matches in any case, and twins are all taken; links are not followed.
std::vector<std::string> FoldersTheToolWritesInto(const std::string& sim_folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<std::string>> listed;  // folder -> its subfolders' names
  const auto named = [&](const std::vector<std::string>& parents, const std::string& name) {
    if (name.empty()) return parents;  // an empty chassis folder is the mod's own
    std::vector<std::string> found;
    for (const std::string& parent : parents) {
      auto [at, fresh] = listed.try_emplace(parent);
      if (fresh) {
        std::error_code ec;
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
          if (it->is_directory(ec) && !it->is_symlink(ec)) at->second.push_back(it->path().filename().string());
      }
      for (const std::string& child : at->second)
        if (SameLetters(child, name)) found.push_back(parent + kSep + child);
    }
    return found;
  };
  const ModCatalog& catalog = BuiltInCatalog();
  std::set<std::string> folders{sim_folder};
  const std::vector<std::string> sound = named({sim_folder}, "sound");
  folders.insert(sound.begin(), sound.end());
  const std::vector<std::string> qelta = named(sound, "QELTA");
  const std::vector<std::string> jex = named(named({sim_folder}, "Mods"), "JEX+");
  for (int mod = 0; mod < kModCount; ++mod) {
    const std::vector<std::string> mod_folders = named(qelta, catalog.ModFolder[mod]);
    for (int car = 0; car < CarCount(mod); ++car) {
      const auto chassis = named(mod_folders, catalog.ChassisFolder[mod][car]);
      folders.insert(chassis.begin(), chassis.end());
    }
    const auto options = named(named(jex, catalog.ModFolder[mod]), "options");
    folders.insert(options.begin(), options.end());
  }
  return {folders.begin(), folders.end()};
}

}  // namespace

InstallLock::InstallLock(const std::string& sim_folder, bool change)
    : m_sim_folder(sim_folder),
      m_lock(sim_folder, kInstallLockWaitMs, change ? LockMode::Exclusive : LockMode::Shared) {
  if (!m_lock.Held())
    throw Failure("Another install or restore is running in the simulator folder " + Quoted(sim_folder) +
                  ". Nothing was changed; try again when it has finished.");
  if (!change) return;
  // Under the lock no one else writes here, so a temporary file can only be the
  // leftover of an install, a restore or a backup that was killed: in any folder the
  // tool writes into, whichever car it was for, in whatever case the folder is spelt.
  for (const auto& folder : FoldersTheToolWritesInto(sim_folder)) RemoveLeftoverTemporaries(folder);
  try {
    BackupStore(sim_folder).CleanUp();
  } catch (const Failure&) {
    // A store that is a link is refused by the operation itself, with its reason.
  }
}

void InstallLock::ConfirmUndisturbed() const {
  if (!m_lock.Undisturbed())
    throw Failure("The simulator folder " + Quoted(m_sim_folder) +
                  " changed while it was read without a lock (it cannot be written here, so none was taken): an "
                  "install or a restore may have begun. Try again when it has finished.");
}

}  // namespace vornak
