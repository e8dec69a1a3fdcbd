#include "loader/install.h"

#include <filesystem>
#include <fstream>
#include <new>

#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/printable.h"

namespace vornak {
namespace {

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
  if (first == last) return kInstalledSoundNames[first];
  return std::string(kInstalledSoundNames[first]) + (last == first + 1 ? " and " : " .. ") + kInstalledSoundNames[last];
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

// Every refusal here needs no file change to find, so a refused install leaves every
// file as it was.
InstallPlan PlanInstall(const InstallRequest& request) {
  const std::string& sim = request.sim_folder;
  InstallPlan plan;
  plan.source_folder = ChassisSoundDir(sim, request.mod, request.car);
  for (int i = 0; i < kSlotCount; ++i) {
    plan.sources[i] = plan.source_folder + request.profile.SoundFileNames[i];
    plan.targets[i] = InstalledSoundDir(sim) + kInstalledSoundNames[i];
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
                              request.delete_exe ? kVariantSaveSoundsDeleteExe : request.backup->variant, kNothingInstalled);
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

std::string OutOfMemoryReason(const std::string& sim_folder, int mod) {
  const std::string path = OptionsFilePath(sim_folder, mod);
  std::error_code ec;
  const auto size = std::filesystem::file_size(SpelledOnDisk(path), ec);
  return "There is not enough memory to prepare the install: patching the options file " + Quoted(path) +
         (ec ? std::string() : " (" + std::to_string(size) + " bytes)") + " needs about five times its size.";
}

}  // namespace vornak
