#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vornak {

// The store's folder at the simulator folder's root. The simulator reads only its own
// folders, and on the same file system every rename into the store stays atomic.
inline constexpr const char* kBackupFolderName = "vornak-backups";

// What made a backup, as its manifest says.
inline constexpr const char* kVariantSaveSounds = "Save Sounds";
inline constexpr const char* kVariantSaveSoundsDeleteExe = "Save Sounds and Delete Mod Exe";
inline constexpr const char* kVariantRestore = "restore";
inline constexpr const char* kVariantImport = "Import";

// Who a backup belongs to and why it was made.
struct BackupMeta {
  int mod = 0;
  int car = 0;
  std::string mod_label;
  std::string car_label;
  std::string variant;
};

// One file of a backup. `relative`: its path below the simulator folder, "/" between
// components. A file that did not exist is not present (size 0, no SHA-256), so a
// restore removes it.
struct BackupEntry {
  std::string relative;
  bool present = false;
  uint64_t size = 0;
  std::string sha256;
  // The file's permission bits (of the file a link led to), which a restore brings back
  // with the bytes; -1 when the manifest does not say (one written before they were kept).
  int mode = -1;
};

struct BackupInfo {
  std::string id;    // sorts by time, newest last; unique within a store
  std::string time;  // ISO 8601, local time with its offset: 2024-05-01T14:03:07+02:00
  int mod = 0;
  int car = 0;
  std::string mod_label;
  std::string car_label;
  std::string variant;
  std::vector<BackupEntry> files;
  // The bytes this backup added to the store when it was made: 0 when every file's
  // bytes were stored already.
  uint64_t bytes_stored = 0;
  // The car's first backup of some file's bytes: the state before Vornak ever changed
  // that file. No prune removes it; only its removal by name (BackupStore::Remove).
  bool first = false;
};

// A backup whose stored copies are missing or not the bytes its manifest names.
// what() names each such file; Files() lists their relative paths.
class BackupDamaged : public Failure {
 public:
  BackupDamaged(const std::string& message, std::vector<std::string> files)
      : Failure(message), m_files(std::move(files)) {}
  const std::vector<std::string>& Files() const { return m_files; }

 private:
  std::vector<std::string> m_files;
};

// The manifest as text, and back. The last line carries the SHA-256 of the lines before
// it, so a manifest cut short or changed reads as no backup (nullopt), never as one
// that restores the wrong files.
std::string FormatManifest(const BackupInfo& info);
std::optional<BackupInfo> ParseManifest(std::string_view text, const std::string& id);

// A relative path as the store records it ("/" between components), or Failure when
// it is not one that stays below the simulator folder outside the store: empty, absolute,
// a drive letter, a "." or ".." component, a tab or line break, or inside the store.
std::string BackupRelativePath(const std::string& relative);

// What Prune removed, and why it kept the stored copies when it did.
struct PruneResult {
  int manifests = 0;
  int objects = 0;
  uint64_t bytes = 0;
  // Not empty when no stored copy was removed because a manifest cannot be read: it
  // may need any of them.
  std::string held_back;
};

// A manifest that is there but cannot be read or is incomplete, with the car it names
// when its first lines still tell.
struct UnreadableManifest {
  std::string id;
  std::optional<int> mod, car;
  std::string why;
};

struct StoreListing {
  std::vector<BackupInfo> backups;             // newest first
  std::vector<UnreadableManifest> unreadable;  // newest first
};

// What the store's index says of its manifests (defined where it is kept).
struct StoreIndex;

// Copies of the files an install replaces or deletes, kept in the simulator folder
// (kBackupFolderName): objects/<sha256> holds each distinct content once, manifests/<id>
// one small text per backup. Everything is written atomically, objects before the
// manifest, so a backup is listed only once all it needs is on disk. Meant to be used
// while the caller holds the simulator folder's install lock.
class BackupStore {
 public:
  // `sim_folder` without a trailing separator, as the Loader's SimFolder().
  explicit BackupStore(std::string sim_folder);

  const std::string& Folder() const { return m_root; }

  // Saves the current bytes of each path (relative to the simulator folder; a path
  // named twice is saved once), each found as every operation finds it (ResolveCase).
  // Stored copies are never more readable than the files they copy. Reads the manifest
  // back before it returns. Throws Failure, leaving no listed backup and no object of
  // its own, when it cannot be made (a path outside the simulator folder, an unreadable
  // file, a full disk, a store that cannot be written or is a link).
  BackupInfo Save(const std::vector<std::string>& relative_paths, const BackupMeta& meta);

  // Every manifest: the complete ones, newest first, and those that cannot be read.
  // Throws Failure when the store is a link or its manifests cannot be listed.
  StoreListing Scan() const;

  // Newest first; only complete manifests.
  std::vector<BackupInfo> List() const;
  std::vector<BackupInfo> List(int mod, int car) const;

  // The car's latest backup. Throws Failure when it has none, or when a newer manifest
  // that may be the car's cannot be read (naming it): an older backup is never taken
  // for the latest without a word.
  BackupInfo Latest(int mod, int car) const;

  // Each file of the backup as the file system spells it today, in its order. Throws
  // Failure for a path that leaves the simulator folder or enters the store, and for
  // one that several names differing only in case could be.
  std::vector<std::string> Targets(const BackupInfo& info) const;

  // Throws Failure when a save could not write into the store: it, or a folder of it,
  // is a link or not a folder, or cannot be written into.
  void CheckWritable() const;

  // Throws Failure when the store holds no complete backup of that id.
  BackupInfo Find(const std::string& id) const;

  // Throws BackupDamaged, naming each file, when a stored copy is missing or its bytes
  // are not the SHA-256 and size the manifest records.
  void Verify(const BackupInfo& info) const;

  // Brings back every file of the backup byte for byte (each written atomically; an
  // absent one deleted). Verifies first, so a damaged store changes nothing; then reads
  // every file back. Throws Failure naming the files that were not brought back.
  void Restore(const BackupInfo& info) const;

  // The backup's files (relative paths, in its order) whose bytes today are not the
  // ones it holds: changed, deleted since, or created where it recorded none. A file
  // that cannot be read today counts as differing: a restore would replace it.
  std::vector<std::string> FilesDifferingFromToday(const BackupInfo& info) const;

  // Keeps the newest `keep` backups of one car, its first ones (BackupInfo::first) and
  // those named in `also_keep`, removing that car's other manifests, then each object of
  // theirs that no remaining manifest uses, unless a manifest cannot be read: then no
  // object is removed (PruneResult::held_back). What a save stopped by a kill stored is
  // CleanUp's to remove.
  PruneResult Prune(int mod, int car, int keep, const std::vector<std::string>& also_keep = {});

  // Takes back a backup just made for an operation that then changed nothing: its
  // manifest, and the objects no other manifest uses.
  void Discard(const BackupInfo& info);

  // Removes the backup named `id`, also one whose manifest cannot be read, then the
  // objects no other manifest uses, as Prune does. Throws Failure when there is none.
  PruneResult Remove(const std::string& id);

  // Removes the temporary files a killed write left in the store; how many. After a
  // save that was stopped (its mark is there), also the objects no manifest uses.
  int CleanUp();

 private:
  std::string SimPath(const std::string& relative) const;
  std::string ObjectPath(const std::string& sha256) const;
  std::string NewId(const StoreIndex* index) const;
  void RefuseLinks() const;
  // Every manifest: what a prune needs of each, read again only when it may have been
  // written since the index was made.
  StoreIndex Index() const;
  void WriteIndex(const StoreIndex& index) const;
  // The objects among `candidates` (every object when null) that no readable manifest
  // uses; none while a manifest cannot be read.
  PruneResult RemoveUnusedObjects(const StoreIndex& index, const std::vector<std::string>* candidates);
  void AddObjectsOf(const std::string& id, std::vector<std::string>& objects, bool& every_object) const;

  std::string m_sim;
  std::string m_root;
  std::string m_objects;
  std::string m_manifests;
};

}  // namespace vornak
