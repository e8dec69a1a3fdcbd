#include "loader/install.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>

#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/printable.h"

namespace vornak {
namespace {

constexpr const char* kTargetNames[kSlotCount] = {"snd0.wav", "snd1.wav", "snd2.wav", "snd3.wav",
                                                  "snd4.wav", "snd5.wav", "snd6.wav"};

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


// What a stop before the first copy leaves changed. The deletion of the mod executable
// comes before the install and stands even when the install then stops.
std::string UnchangedText(const std::string& deleted_exe) {
  if (deleted_exe.empty()) return kNothingInstalled;
  return "The mod executable " + Quoted(deleted_exe) + " was deleted; nothing else was changed.";
}

// "sound 3", "sounds 2 and 3", "sounds 0 to 3"; "snd3.wav", "snd2.wav and snd3.wav",
// "snd0.wav .. snd3.wav".
std::string SoundRange(int first, int last) {
  if (first == last) return "sound " + std::to_string(first);
  return "sounds " + std::to_string(first) + (last == first + 1 ? " and " : " to ") + std::to_string(last);
}
std::string TargetRange(int first, int last) {
  if (first == last) return kTargetNames[first];
  return std::string(kTargetNames[first]) + (last == first + 1 ? " and " : " .. ") + kTargetNames[last];
}

// What a stop before the copy of sound `slot` leaves changed: the deletion, then the
// sounds copied before it, which stay.
std::string StateAtSound(int slot, const std::string& deleted_exe) {
  if (slot == 0) return UnchangedText(deleted_exe);
  std::string copied = SoundsCopiedText(slot, true);
  copied[0] = 'S';
  return (deleted_exe.empty() ? "" : "The mod executable " + Quoted(deleted_exe) + " was deleted. ") + copied + "; " +
         SoundRange(slot, kSlotCount - 1) + ", the profile and the options file were not changed.";
}

[[noreturn]] void Stopped(const std::string& why, const std::string& state) {
  throw Failure("The install stopped. " + Sentence(why) + "\n\n" + state);
}

// Runs one step of the install; a failure or a lack of memory stops it with `state`.
template <typename Step>
void Run(Step step, const std::string& state) {
  try {
    step();
  } catch (const Failure& failure) {
    Stopped(failure.what(), state);
  } catch (const std::bad_alloc&) {
    Stopped("There was not enough memory", state);
  }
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
  std::vector<std::string> touched = changes.written;
  touched.insert(touched.end(), changes.removed.begin(), changes.removed.end());
  for (const auto& path : touched) {
    if (IsFolderEntry(path))
      throw Failure("The file " + Quoted(path) + " is a folder, so the " + op + " cannot replace it.");
    if (const std::string why = WhyNotReplaceable(path); !why.empty())
      throw Failure(Sentence("The " + op + " cannot replace the file " + Quoted(path) + ": " + why));
  }
  for (const auto& path : changes.written)
    if (IsReadOnly(path))
      throw Failure("The file " + Quoted(path) + " is read-only, so the " + op + " cannot replace it.");

  std::set<std::string> folders;
  for (const auto& path : touched) folders.insert(ExistingFolder(FolderOf(path)));
  for (const auto& folder : folders) {
    WithContext(
        "The " + op + " cannot write into the folder " + Quoted(folder) + ". ", [&] { ProbeFolderWritable(folder); },
        ".");
  }

  // The backup reads every file it saves; one it cannot read would stop it.
  std::vector<uint64_t> backup_sizes;
  uint64_t manifest_bytes = kManifestBoundBytes;
  for (const auto& path : changes.backed_up) {
    manifest_bytes += path.size() + kManifestBoundPerFile;
    if (NoFileThere(path)) continue;  // nothing to back up: recorded as absent
    if (const std::string why = WhyNotReadable(path); !why.empty())
      throw Failure("The backup could not be made: " + Quoted(path) + " cannot be read (" + why + ").");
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
                Quoted(n.folder) + ", which has " + std::to_string(n.free_bytes) + " bytes free";
  }
  if (!short_of.empty())
    throw Failure("The " + op + " needs " + short_of + " (" +
                  (changes.backed_up.empty() ? "the files it writes" : "the files it writes and their backup") +
                  ", in whole blocks of the disk).");
}

namespace {

// Everything that can be known to fail before the first change, for the files the
// install will write: up to the first missing recording, whose stop is the install's
// own (the earlier copies are made and stay).
void Preflight(const std::string& sim_folder, const InstallPlan& plan) {
  const int copies = plan.missing_slot.value_or(kSlotCount);
  if (!plan.Changes()) return;
  const auto unreadable = [](int slot) {
    return "The recording of sound " + std::to_string(slot) + " cannot be read. ";
  };
  PlannedChanges changes;
  for (int i = 0; i < copies; ++i) {
    changes.written.push_back(plan.targets[i]);
    changes.written_bytes.push_back(WithContext<InstallRefused>(
        unreadable(i), [&] { return OpenableFileSize(plan.sources[i]); }, "."));
  }
  if (!plan.missing_slot) {
    changes.written.push_back(plan.profile_path);
    changes.written_bytes.push_back(plan.profile_text.size());
    changes.written.push_back(plan.options_path);
    changes.written_bytes.push_back(plan.options_text.size());
  }
  if (!plan.exe_path.empty()) changes.removed.push_back(plan.exe_path);
  for (const auto& relative : plan.backup_files) changes.backed_up.push_back(sim_folder + kSep + relative);
  try {
    PreflightChanges(sim_folder, "install", changes);
  } catch (const InstallRefused&) {
    throw;
  } catch (const Failure& failure) {
    throw InstallRefused(failure.what());
  }
  // Read last: the cheap tests above refuse first, and a recording that fails half-way
  // would otherwise leave the earlier sounds copied.
  for (int i = 0; i < copies; ++i) {
    WithContext<InstallRefused>(
        unreadable(i), [&] { ReadThrough(plan.sources[i]); }, ".");
  }
}

// True when `path` is a regular file (not a link) that holds exactly `bytes`, or the
// bytes of the file `source` when `bytes` is null. Streamed: no memory for a recording.
bool HoldsAlready(const std::string& path, const std::string* bytes, const std::string& source = {}) {
  namespace fs = std::filesystem;
  if (IsLink(path) || !FileExists(path)) return false;
  const std::string on_disk = SpelledOnDisk(path);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(on_disk, ec))) return false;
  const uintmax_t size = fs::file_size(on_disk, ec);
  if (ec) return false;
  try {
    if (bytes) return size == bytes->size() && ReadFileBytes(path) == *bytes;
    std::error_code source_ec;
    if (fs::file_size(SpelledOnDisk(source), source_ec) != size || source_ec) return false;
    std::ifstream other(on_disk, std::ios::binary);
    if (!other) return false;
    bool same = true;
    std::string piece;
    ReadFileChunks(source, [&](std::string_view chunk) {
      if (!same) return;
      piece.resize(chunk.size());
      other.read(piece.data(), static_cast<std::streamsize>(chunk.size()));
      same = static_cast<size_t>(other.gcount()) == chunk.size() && chunk == piece;
    });
    return same && other.peek() == std::char_traits<char>::eof();
  } catch (const Failure&) {
    return false;
  }
}

std::string RelativeToSimFolder(const std::string& sim_folder, const std::string& path) {
  const std::string root = sim_folder + kSep;
  return path.starts_with(root) ? path.substr(root.size()) : path;
}

}  // namespace

std::string SoundsCopiedText(int slot, bool done) {
  if (slot <= 0) return {};
  return SoundRange(0, slot - 1) + (!done ? " would be" : slot == 1 ? " was" : " were") + " copied (to " +
         TargetRange(0, slot - 1) + ")";
}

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
InstallPlan PlanInstall(const InstallRequest& request) {
  const std::string& sim = request.sim_folder;
  InstallPlan plan;
  plan.source_folder = ChassisSoundDir(sim, request.mod, request.car);
  for (int i = 0; i < kSlotCount; ++i) {
    plan.sources[i] = plan.source_folder + request.profile.SoundFileNames[i];
    plan.targets[i] = InstalledSoundDir(sim) + kTargetNames[i];
  }
  plan.profile_path = ProfilePath(sim, request.mod, request.car);
  // The profile is written back after the copies: a name it cannot hold would be found
  // only then, and would read back as another recording's.
  for (int i = 0; i < kSlotCount; ++i)
    if (const std::string refusal = UnstorableNameMessage(i, request.profile.SoundFileNames[i]); !refusal.empty())
      throw InstallRefused(refusal);
  plan.profile_text = FormatProfile(request.profile);
  plan.options_path = OptionsFilePath(sim, request.mod);

  // The patch works on single-byte lines; on UTF-16 text it would find no entry and
  // write the file back broken at every other byte.
  if (const std::string utf16 = Utf16Description(request.options); !utf16.empty())
    throw InstallRefused("The options file " + Quoted(plan.options_path) + " is UTF-16 text (" + utf16 +
                         "), which the install would damage. Save it as single-byte (ANSI) text and try again.");
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string& name = request.profile.SoundFileNames[i];
    if (!name.empty() && !IsBareFileName(name))
      throw InstallRefused("Sound " + std::to_string(i) + " names the recording " + Quoted(Printable(name)) +
                           ", which is not a plain file name in the selected mod and chassis' QELTA sound directory.");
  }
  plan.options_lines = request.options;
  plan.options = WithContext<InstallRefused>(
      "The options file " + Quoted(plan.options_path) + " cannot be patched: ",
      [&] { return PatchOptionsLines(request.profile.SoundParams, plan.options_lines.lines); }, ".");
  // The bytes are worked out here, so the install needs no memory once it has begun.
  plan.options_text = JoinOptionsLines(plan.options_lines);
  std::vector<std::string> written(plan.targets.begin(), plan.targets.end());
  written.push_back(plan.profile_path);
  written.push_back(plan.options_path);
  const std::string exe = ModExecutablePath(sim, request.mod);
  if (request.delete_exe && !exe.empty()) written.push_back(exe);
  // Which of several names that differ only in case to replace, delete, or copy from is
  // not guessed.
  written.insert(written.end(), plan.sources.begin(), plan.sources.end());
  for (const auto& path : written)
    if (const std::string ambiguity = CaseAmbiguity(path); !ambiguity.empty())
      throw InstallRefused(Sentence("The install cannot tell which file to use: " + ambiguity));

  for (int i = 0; i < kSlotCount; ++i)
    if (!FileExists(plan.sources[i])) {
      plan.missing_slot = i;
      break;
    }
  if (request.delete_exe && !exe.empty() && FileExists(exe)) plan.exe_path = exe;
  const int copies = plan.missing_slot.value_or(kSlotCount);
  for (int i = 0; i < copies; ++i) plan.backup_files.push_back(RelativeToSimFolder(sim, plan.targets[i]));
  if (!plan.missing_slot) {
    plan.backup_files.push_back(RelativeToSimFolder(sim, plan.profile_path));
    plan.backup_files.push_back(RelativeToSimFolder(sim, plan.options_path));
  }
  if (!plan.exe_path.empty()) plan.backup_files.push_back(RelativeToSimFolder(sim, plan.exe_path));
  Preflight(sim, plan);
  // Installed again as it is: no byte changes, so nothing is written or backed up.
  for (int i = 0; i < copies; ++i) plan.sound_in_place[i] = HoldsAlready(plan.targets[i], nullptr, plan.sources[i]);
  if (!plan.missing_slot) {
    plan.profile_in_place = HoldsAlready(plan.profile_path, &plan.profile_text);
    plan.options_in_place = HoldsAlready(plan.options_path, &plan.options_text);
  }
  return plan;
}

InstallPlan RunInstallRequest(const InstallRequest& request, std::string* note) {
  InstallPlan plan;
  try {
    plan = PlanInstall(request);
  } catch (const std::bad_alloc&) {
    throw InstallRefused(OutOfMemoryReason(request.sim_folder, request.mod));
  }
  std::optional<BackupInfo> made;
  // An install that changes nothing keeps no backup.
  if (request.backup && plan.Changes())
    made = BackUpBeforeChange(request.sim_folder, request.mod, request.car, plan.backup_files,
                              request.delete_exe ? kVariantSaveSoundsDeleteExe : request.backup->variant);
  bool changed = false;
  const auto settle = [&] {
    if (!made) return;
    const std::string held =
        SettleBackup(request.sim_folder, *made, changed, request.backup->keep, request.backup->also_keep);
    if (note) *note = held;
  };
  try {
    CarryOutInstall(plan, &changed);
  } catch (...) {
    settle();
    throw;
  }
  settle();
  return plan;
}

void CarryOutInstall(const InstallPlan& plan, bool* changed) {
  const std::string& deleted_exe = plan.exe_path;
  // The deletion comes first and stands on its own, as the button's caption says.
  if (!deleted_exe.empty()) {
    WithContext(
        "The mod executable could not be deleted. ", [&] { DeleteFile(deleted_exe); },
        std::string(".\n\n") + kNothingInstalled);
    if (changed) *changed = true;
  }
  // Each slot is tested just before its copy: a missing recording leaves the earlier
  // copies in place, and the user can put the file there and run the install again.
  // The message names the slot, then what was changed before it.
  for (int i = 0; i < kSlotCount; ++i) {
    if (!FileExists(plan.sources[i])) throw Failure(MissingRecordingMessage(i) + "\n\n" + StateAtSound(i, deleted_exe));
    if (plan.sound_in_place[i]) continue;
    Run([&] { CopyFileAtomically(plan.sources[i], plan.targets[i]); }, StateAtSound(i, deleted_exe));
    if (changed) *changed = true;
  }
  const std::string deleted = deleted_exe.empty() ? "" : "The mod executable " + Quoted(deleted_exe) + " was deleted. ";
  if (!plan.profile_in_place) {
    Run([&] { WriteFileAtomically(plan.profile_path, plan.profile_text); },
        deleted + "The seven sounds were copied; the profile and the options file were not changed.");
    if (changed) *changed = true;
  }
  if (!plan.options_in_place) {
    Run([&] { WriteFileAtomically(plan.options_path, plan.options_text); },
        deleted + "The seven sounds were copied and the profile was written; the options file was not changed.");
    if (changed) *changed = true;
  }
}

BackupInfo BackUpBeforeChange(const std::string& sim_folder, int mod, int car,
                              const std::vector<std::string>& relative_files, const std::string& variant) {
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
  throw InstallRefused(Sentence(prefix + why) + " Nothing was changed.");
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

// A path as the system compares it: ASCII case folded, "/" between components, empty
// ones dropped.
std::string Compared(const std::string& path) {
  const std::string spelled = SpelledOnDisk(path);
  std::string key = !spelled.empty() && (spelled[0] == '/' || spelled[0] == '\\') ? "/" : "";
  for (size_t from = 0; from < spelled.size();) {
    const size_t cut = std::min(spelled.find_first_of("/\\", from), spelled.size());
    if (cut > from && !key.empty() && key.back() != '/') key += '/';
    for (size_t i = from; i < cut; ++i)
      key += spelled[i] >= 'A' && spelled[i] <= 'Z' ? static_cast<char>(spelled[i] - 'A' + 'a') : spelled[i];
    from = cut + 1;
  }
  return key;
}

// Refuses a backup's file that no operation on its car writes: an install writes the
// seven installed sounds, the car's profile and its mod's options file, and with "Delete
// Mod Exe" deletes the mod's executable; an import writes recordings into the car's
// chassis folder and its profile; a restore's own backup holds what that restore wrote.
// A crafted manifest could otherwise have a restore replace or delete any file of the
// simulator folder, another mod's executable among them.
void RefuseFilesNotTheCars(const std::string& sim, const BackupInfo& target, const std::vector<std::string>& paths) {
  const std::string car = "mod " + std::to_string(target.mod) + ", car " + std::to_string(target.car);
  if (target.mod < 0 || target.mod >= kModCount || target.car < 0 || target.car >= CarCount(target.mod))
    throw Failure("The backup " + target.id + " is of " + car + ", which the catalog does not hold");
  const bool restored = target.variant == kVariantRestore;
  const bool deleted_exe = restored || target.variant == kVariantSaveSoundsDeleteExe;
  const bool imported = restored || target.variant == kVariantImport;
  std::set<std::string> installed;
  for (const char* name : kTargetNames) installed.insert(Compared(InstalledSoundDir(sim) + name));
  installed.insert(Compared(ProfilePath(sim, target.mod, target.car)));
  installed.insert(Compared(OptionsFilePath(sim, target.mod)));
  const std::string exe = ModExecutablePath(sim, target.mod);
  const std::string chassis = Compared(ChassisSoundDir(sim, target.mod, target.car) + "x");
  const std::string chassis_folder = chassis.substr(0, chassis.size() - 1);
  for (size_t i = 0; i < target.files.size(); ++i) {
    const BackupEntry& file = target.files[i];
    const std::string key = Compared(paths[i]);
    const std::string name = key.substr(key.rfind('/') + 1);
    const bool ok =
        installed.count(key) ||
        // The install records the executable only when it is there to delete.
        (deleted_exe && !exe.empty() && key == Compared(exe) && (file.present || restored)) ||
        (imported && key.size() > chassis_folder.size() && key.starts_with(chassis_folder) &&
         key.find('/', chassis_folder.size()) == std::string::npos && IsBareFileName(name) && name.front() != '.');
    if (!ok)
      throw Failure("The backup " + target.id + " names the file " + Quoted(Printable(file.relative)) +
                    ", which no " + (target.variant.empty() ? std::string("install") : Quoted(Printable(target.variant))) +
                    " of " + car +
                    " changes. A restore brings back only the car's installed sounds, its profile, its mod's options "
                    "file, the recordings an import put into its chassis folder and the mod executable an install "
                    "deleted");
  }
}

}  // namespace

RestorePlan PlanRestore(const std::string& sim_folder, const BackupInfo& target) {
  const BackupStore store(sim_folder);
  RestorePlan plan{target, store.Targets(target)};
  RefuseFilesNotTheCars(sim_folder, target, plan.paths);
  store.Verify(target);
  PlannedChanges changes;
  for (size_t i = 0; i < target.files.size(); ++i) {
    const BackupEntry& file = target.files[i];
    if (file.present) {
      changes.written.push_back(plan.paths[i]);
      changes.written_bytes.push_back(file.size);
    } else if (!NoFileThere(plan.paths[i]) || IsLink(plan.paths[i])) {
      changes.removed.push_back(plan.paths[i]);
    }
    changes.backed_up.push_back(plan.paths[i]);
  }
  PreflightChanges(sim_folder, "restore", changes);
  return plan;
}

BackupInfo RestoreBackup(const std::string& sim_folder, const BackupInfo& target, int keep) {
  BackupStore store(sim_folder);
  try {
    (void)PlanRestore(sim_folder, target);
  } catch (const BackupDamaged& damaged) {
    throw BackupDamaged(std::string(damaged.what()) + "\nNothing was changed.", damaged.Files());
  } catch (const Failure& failure) {
    throw Failure(Sentence(failure.what()) + " Nothing was changed.");
  }
  std::vector<std::string> files;
  for (const auto& entry : target.files) files.push_back(entry.relative);
  const BackupMeta meta{target.mod, target.car, target.mod_label, target.car_label, kVariantRestore};
  BackupInfo before = WithContext(
      "The backup of the current files could not be made: ", [&] { return store.Save(files, meta); },
      ". Nothing was changed.");
  try {
    store.Restore(target);
  } catch (const BackupDamaged&) {
    // Found before the first change: the backup of today's files is not needed.
    SettleBackup(sim_folder, before, false, keep);
    throw;
  } catch (const Failure&) {
    SettleBackup(sim_folder, before, true, keep);
    throw;
  }
  SettleBackup(sim_folder, before, true, keep);
  return before;
}

std::string OutOfMemoryReason(const std::string& sim_folder, int mod) {
  const std::string path = OptionsFilePath(sim_folder, mod);
  std::error_code ec;
  const auto size = std::filesystem::file_size(SpelledOnDisk(path), ec);
  return "There is not enough memory to prepare the install: patching the options file " + Quoted(path) +
         (ec ? std::string() : " (" + std::to_string(size) + " bytes)") + " needs about five times its size.";
}

// ---- the Loader's side ----------------------------------------------------------------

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
