#include "loader/install.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"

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

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A name from a profile as a message can carry it: a NUL would end the message's text
// there, and other control bytes show as nothing or act on a terminal.
std::string VisibleName(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// What a stop before the first copy leaves changed. The deletion of the mod executable
// comes before the install and stands even when the install then stops.
std::string UnchangedText(const std::string& deleted_exe) {
  if (deleted_exe.empty()) return kNothingInstalled;
  return "The mod executable " + Quoted(deleted_exe) + " was deleted; nothing else was changed.";
}

[[noreturn]] void Stopped(const std::string& why, const std::string& state) {
  throw Failure("The install stopped. " + why + ".\n\n" + state);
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

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

// Everything that can be known to fail before the first change, for the files the
// install will write: up to the first missing recording, whose stop is the install's
// own (the earlier copies are made and stay).
void Preflight(const InstallPlan& plan) {
  const int copies = plan.missing_slot.value_or(kSlotCount);
  if (copies == 0) return;
  std::vector<std::string> written(plan.targets.begin(), plan.targets.begin() + copies);
  if (!plan.missing_slot) {
    written.push_back(plan.profile_path);
    written.push_back(plan.options_path);
  }
  for (const auto& path : written)
    if (IsFolderEntry(path))
      throw InstallRefused("The file " + Quoted(path) + " is a folder, so the install cannot replace it.");

  std::set<std::string> folders;
  for (const auto& path : written) folders.insert(FolderOf(path));
  for (const auto& folder : folders) {
    try {
      ProbeFolderWritable(folder);
    } catch (const Failure& failure) {
      throw InstallRefused("The install cannot write into the folder " + Quoted(folder) + ". " + failure.what() +
                           ".");
    }
  }

  const auto unreadable = [](int slot, const Failure& failure) {
    return InstallRefused("The recording of sound " + std::to_string(slot) + " cannot be read. " + failure.what() +
                          ".");
  };
  // The new bytes of every file, on the disk of its folder: each temporary file stands
  // beside the old one until its rename.
  std::map<uint64_t, std::pair<uint64_t, std::string>> needed;  // device -> bytes, a folder on it
  const auto need = [&](const std::string& target, uint64_t bytes) {
    const std::string folder = FolderOf(target);
    FolderSpace space;
    try {
      space = SpaceOf(folder);
    } catch (const Failure& failure) {
      throw InstallRefused(std::string("The install cannot tell the free space. ") + failure.what() + ".");
    }
    auto& entry = needed[space.device];
    entry.first += bytes;
    if (entry.second.empty()) entry.second = folder;
    if (entry.first > space.free_bytes)
      throw InstallRefused("The install needs " + std::to_string(entry.first) + " bytes on the disk of " +
                           Quoted(entry.second) + ", which has " + std::to_string(space.free_bytes) + " bytes free.");
  };
  std::vector<uint64_t> sizes(copies);
  for (int i = 0; i < copies; ++i) {
    try {
      sizes[i] = OpenableFileSize(plan.sources[i]);
    } catch (const Failure& failure) {
      throw unreadable(i, failure);
    }
  }
  for (int i = 0; i < copies; ++i) need(plan.targets[i], sizes[i]);
  if (!plan.missing_slot) {
    need(plan.profile_path, plan.profile_text.size());
    need(plan.options_path, plan.options_text.size());
  }
  // Read last: the cheap tests above refuse first, and a recording that fails half-way
  // would otherwise leave the earlier sounds copied.
  for (int i = 0; i < copies; ++i) {
    try {
      ReadThrough(plan.sources[i]);
    } catch (const Failure& failure) {
      throw unreadable(i, failure);
    }
  }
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
  // The patch works on single-byte lines; on UTF-16 text it would find no entry and
  // write the file back broken at every other byte.
  if (StartsWithUtf16Mark(loader.OptionsFileLines))
    throw InstallRefused("The options file " + Quoted(plan.options_path) +
                         " is UTF-16 text (it starts with a UTF-16 byte order mark), which the install would damage. "
                         "Save it as single-byte (ANSI) text and try again.");
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string& name = g.SoundFileNames[i];
    if (!name.empty() && !IsBareFileName(name))
      throw InstallRefused("Sound " + std::to_string(i) + " names the recording " + Quoted(VisibleName(name)) +
                           ", which is not a plain file name in the selected mod and chassis' QELTA sound directory.");
  }
  plan.options_lines = loader.OptionsFileLines;
  try {
    plan.options = PatchOptionsLines(g, plan.options_lines.lines);
  } catch (const Failure& failure) {
    throw InstallRefused("The options file " + Quoted(plan.options_path) + " cannot be patched: " + failure.what() +
                         ".");
  }
  // The bytes are worked out here, so the install needs no memory once it has begun.
  plan.options_text = JoinOptionsLines(plan.options_lines);
  std::vector<std::string> written(plan.targets.begin(), plan.targets.end());
  written.push_back(plan.profile_path);
  written.push_back(plan.options_path);
  for (const auto& path : written)
    if (IsReadOnly(path)) throw InstallRefused("The file " + Quoted(path) + " is read-only, so the install cannot replace it.");
  // Which of several names that differ only in case to replace, or to copy from, is not guessed.
  written.insert(written.end(), plan.sources.begin(), plan.sources.end());
  for (const auto& path : written)
    if (const std::string ambiguity = CaseAmbiguity(path); !ambiguity.empty())
      throw InstallRefused("The install cannot tell which file to use: " + ambiguity + ".");

  for (int i = 0; i < kSlotCount; ++i)
    if (!FileExists(plan.sources[i])) {
      plan.missing_slot = i;
      break;
    }
  Preflight(plan);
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
    Run([&] { CopyFileAtomically(plan.sources[i], plan.targets[i]); },
        i == 0 ? unchanged
               : "Sounds 0 to " + std::to_string(i - 1) +
                     " were copied; the other sounds, the profile and the options file were not changed.");
  }
  Run([&] { WriteFileAtomically(plan.profile_path, plan.profile_text); },
      "The seven sounds were copied; the profile and the options file were not changed.");
  Run([&] { WriteFileAtomically(plan.options_path, plan.options_text); },
      "The seven sounds were copied and the profile was written; the options file was not changed.");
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

namespace {

std::string RelativeToSimFolder(const Globals& g, const std::string& path) {
  const std::string root = g.ProgramFolder + kSep;
  return path.starts_with(root) ? path.substr(root.size()) : path;
}

BackupMeta MetaOf(const Globals& g, const std::string& variant) {
  const int mod = g.Sel.ModIndex, car = g.Sel.CarIndex;
  return {mod, car, g.Catalog.ModLabel.at(mod), g.Catalog.CarLabel.at(mod).at(car), variant};
}

}  // namespace

std::vector<std::string> InstallBackupFiles(const Globals& g, bool with_exe) {
  std::vector<std::string> files;
  for (const char* name : kTargetNames) files.push_back(RelativeToSimFolder(g, InstalledSoundDir(g) + name));
  files.push_back(RelativeToSimFolder(g, ProfilePath(g)));
  files.push_back(RelativeToSimFolder(g, OptionsFilePath(g)));
  if (const std::string exe = ModExecutablePath(g); with_exe && !exe.empty())
    files.push_back(RelativeToSimFolder(g, exe));
  return files;
}

BackupInfo BackUpBeforeInstall(const Globals& g, const InstallBackup& backup) {
  BackupStore store(g.ProgramFolder);
  BackupInfo info;
  std::string why;
  try {
    info = store.Save(InstallBackupFiles(g, backup.with_exe), MetaOf(g, backup.variant));
  } catch (const Failure& failure) {
    why = failure.what();
  } catch (const std::bad_alloc&) {
    why = "there was not enough memory";
  }
  if (!why.empty()) {
    // A save cut short by a lack of memory may leave copies no backup lists: the
    // pruning removes them, so the folder is as it was.
    try {
      store.Prune(backup.keep);
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
    }
    // The store's own failures already say that the backup could not be made.
    const std::string prefix = "The backup could not be made: ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    throw InstallRefused(prefix + why + ". Nothing was changed.");
  }
  // Old backups are a convenience: one that cannot be removed now is removed next time.
  try {
    store.Prune(backup.keep);
  } catch (const Failure&) {
  }
  return info;
}

ExeDeletion BackUpAndDeleteModExecutable(const Globals& g, int keep) {
  const std::string path = ModExecutablePath(g);
  if (path.empty() || !FileExists(path)) return ExeDeletion::NothingToDelete;
  try {
    BackUpBeforeInstall(g, {kVariantSaveSoundsDeleteExe, true, keep});
  } catch (const InstallRefused& refused) {
    throw Failure(refused.Reason());
  }
  return DeleteModExecutable(g);
}

BackupInfo RestoreBackup(const Globals& g, const BackupInfo& target, int keep) {
  BackupStore store(g.ProgramFolder);
  store.Verify(target);
  std::vector<std::string> files;
  for (const auto& entry : target.files) files.push_back(entry.relative);
  BackupMeta meta{target.mod, target.car, target.mod_label, target.car_label, kVariantRestore};
  BackupInfo before;
  try {
    before = store.Save(files, meta);
  } catch (const Failure& failure) {
    throw Failure(std::string("The backup of the current files could not be made: ") + failure.what() +
                  ". Nothing was changed.");
  }
  store.Restore(target);
  try {
    store.Prune(keep);
  } catch (const Failure&) {
  }
  return before;
}

std::string OutOfMemoryReason(const Globals& g) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(OptionsFilePath(g), ec);
  return "There is not enough memory to prepare the install: patching the options file " +
         Quoted(OptionsFilePath(g)) + (ec ? std::string() : " (" + std::to_string(size) + " bytes)") +
         " needs about five times its size.";
}

OptionsPatch RunInstallSteps(Loader& loader, bool exe_deleted, const InstallBackup* backup) {
  const std::string deleted_exe = exe_deleted ? ModExecutablePath(loader.State()) : std::string();
  const auto refuse = [&](const InstallRefused& refused) {
    if (deleted_exe.empty()) throw refused;
    throw Failure(refused.Reason() + "\n\n" + UnchangedText(deleted_exe));
  };
  InstallPlan plan;
  try {
    plan = PlanInstall(loader);
  } catch (const InstallRefused& refused) {
    refuse(refused);
  } catch (const std::bad_alloc&) {
    refuse(InstallRefused(OutOfMemoryReason(loader.State())));
  }
  if (backup) {
    try {
      BackUpBeforeInstall(loader.State(), *backup);
    } catch (const InstallRefused& refused) {
      if (deleted_exe.empty()) throw Failure(refused.Reason());
      throw Failure(refused.Reason() + "\n\n" + UnchangedText(deleted_exe));
    }
  }
  CarryOutInstall(plan, deleted_exe);
  // The patched lines are now the file's image, as they are after any patch.
  loader.OptionsFileLines = std::move(plan.options_lines);
  return std::move(plan.options);
}

InstallLock::InstallLock(const Globals& g) : m_lock(g.ProgramFolder, kInstallLockWaitMs) {
  if (!m_lock.Held())
    throw Failure("Another install is running in the simulator folder " + Quoted(g.ProgramFolder) +
                  ". Nothing was changed; try again when it has finished.");
  // Under the lock no one else writes here, so a temporary file can only be the
  // leftover of an install that was killed.
  const std::string folders[] = {InstalledSoundDir(g), ChassisSoundDir(g), FolderOf(OptionsFilePath(g))};
  for (const auto& folder : folders) RemoveLeftoverTemporaries(folder);
  BackupStore(g.ProgramFolder).CleanUp();
}

void InstallSounds(Loader& loader, bool exe_deleted, const InstallBackup* backup) {
  try {
    RunInstallSteps(loader, exe_deleted, backup);
  } catch (const Failure& failure) {
    loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return;
  }
  loader.HostRef().EndProgram();
}

namespace {

// Runs `command` holding the simulator folder's lock; a busy lock is shown and returns.
template <typename Command>
void Locked(Loader& loader, Command command) {
  std::optional<InstallLock> lock;
  try {
    lock.emplace(loader.State());
  } catch (const Failure& failure) {
    loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return;
  }
  command();
}

}  // namespace

void SaveClick(Loader& loader) {
  const InstallBackup backup;
  Locked(loader, [&] { InstallSounds(loader, false, &backup); });
}

void DeleteSaveClick(Loader& loader) {
  Locked(loader, [&] {
    // The deletion comes first and stands on its own, as the button's caption says.
    ExeDeletion deletion = ExeDeletion::NothingToDelete;
    try {
      deletion = BackUpAndDeleteModExecutable(loader.State());
    } catch (const Failure& failure) {
      loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
      return;
    }
    // A deletion was backed up before it; with nothing deleted, the install's own
    // backup, exe recorded as absent, comes before the first copy.
    const InstallBackup backup{kVariantSaveSoundsDeleteExe, true};
    InstallSounds(loader, deletion == ExeDeletion::Deleted,
                  deletion == ExeDeletion::Deleted ? nullptr : &backup);
  });
}

}  // namespace vornak
