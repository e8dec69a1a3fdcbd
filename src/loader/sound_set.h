#pragma once
// A car's sound set as one archive: what an export holds, and the rules an archive
// passes before an import writes any of it. Pure over a list of entries, so the rules
// are tested without an archive; the archive itself is read and written by a back end
// (backends/sound_archive.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/chassis_setting.h"
#include "loader/folder_change.h"
#include "platform/failure.h"

namespace vornak {

// The manifest an export writes beside the profile, and its first line.
inline constexpr const char* kSoundSetManifestName = "vornak-sound-set.txt";
inline constexpr const char* kSoundSetMagic = "vornak-sound-set";
inline constexpr int kSoundSetFormat = 1;

// Limits that fit any sound set (seven recordings of a few seconds each) with room to
// spare, and stop an archive that unpacks into far more than it weighs.
inline constexpr uint64_t kSoundSetMaxEntryBytes = 64ull << 20;
inline constexpr uint64_t kSoundSetMaxTotalBytes = 512ull << 20;
inline constexpr size_t kSoundSetMaxEntries = 400;
// Recordings barely compress; below the floor a ratio says nothing.
inline constexpr uint64_t kSoundSetMaxRatio = 100;
inline constexpr uint64_t kSoundSetRatioFloorBytes = 1ull << 20;

// A sound set refused before anything was written. what() is the reason and
// "Nothing was changed."; Reason() the reason alone.
class SoundSetRefused : public ChangeRefused {
 public:
  explicit SoundSetRefused(const std::string& reason) : ChangeRefused(reason, kNothingChanged) {}
};

// An archive with several profiles and none chosen: Profiles() lists them, as the
// archive names them, for the user to name one.
class SoundSetChoiceNeeded : public SoundSetRefused {
 public:
  SoundSetChoiceNeeded(const std::string& reason, std::vector<std::string> profiles)
      : SoundSetRefused(reason), m_profiles(std::move(profiles)) {}
  const std::vector<std::string>& Profiles() const { return m_profiles; }

 private:
  std::vector<std::string> m_profiles;
};

// Hands a file's bytes to `take` piece by piece, in order, so that no one holds them whole.
using ByteTaker = std::function<void(std::string_view bytes)>;
using ByteFeed = std::function<void(const ByteTaker& take)>;

enum class EntryKind { File, Folder, Link, Device, Pipe, Other };

// One entry of an archive as its reader found it.
struct SoundSetEntry {
  std::string name;  // as the archive spells it, in UTF-8
  // The bytes the archive stores for the name, where they are not `name` (a name in the
  // zip format's old code page); "" otherwise.
  std::string stored_name;
  EntryKind kind = EntryKind::File;
  uint64_t size = 0;
  bool encrypted = false;
  std::string sha256;  // of a file's bytes, where its reader took it; "" otherwise
  // The entry's bytes (a file's; empty for the others), whole or piece by piece.
  std::function<std::string()> read;
  ByteFeed feed;
};

// Throws Failure (the reason) when the bytes `feed` gives (`size` of them, as far as is
// known: it only sizes the room made for them) are no recording the project's reader
// takes. `name` stands for it in the reason.
using RecordingCheck = std::function<void(const ByteFeed& feed, uint64_t size, const std::string& name)>;

// `name` as a path inside the archive ("a/b/qelta.ini": "\" taken as "/", empty and "."
// components dropped). Throws SoundSetRefused naming the entry for one that would leave
// the folder it is unpacked into: absolute, a drive letter, a ".." component, a control
// byte.
std::string SoundSetEntryPath(const std::string& name);

// The rules every entry of an archive passes, whatever is taken from it: a path that
// stays inside, a file or a folder (no link, device or encrypted entry), no two names that
// differ only in case, at most kSoundSetMaxEntries entries, no entry over
// kSoundSetMaxEntryBytes, no more than kSoundSetMaxTotalBytes in all nor more than
// kSoundSetMaxRatio times `archive_bytes`. Throws SoundSetRefused naming the entry.
void CheckSoundSetEntries(const std::vector<SoundSetEntry>& entries, uint64_t archive_bytes);

// True for what another system leaves in an archive, never part of a sound set: macOS's
// __MACOSX/ folder and .DS_Store, Windows's Thumbs.db and desktop.ini (any case). An
// import passes over them, and lists them as passed over.
bool IsLeftBySystem(const std::string& path);

// Every profile (a file named qelta.ini in any case) in the archive, as SoundSetEntryPath
// gives it, in the archive's order.
std::vector<std::string> SoundSetProfiles(const std::vector<SoundSetEntry>& entries);

// One file of a sound set: its name in the archive and its bytes, held (`bytes`) or read
// from `path` when it is written, where `size` and `sha256` say what the plan read there.
struct SoundSetFile {
  SoundSetFile() = default;
  SoundSetFile(std::string name_, std::string bytes_) : name(std::move(name_)), bytes(std::move(bytes_)) {}
  static SoundSetFile OnDisk(std::string name, std::string path, uint64_t size, std::string sha256) {
    SoundSetFile file(std::move(name), "");
    file.path = std::move(path);
    file.size = size;
    file.sha256 = std::move(sha256);
    return file;
  }
  std::string name;
  std::string bytes;
  std::string path;
  uint64_t size = 0;
  std::string sha256;
  uint64_t Size() const { return path.empty() ? bytes.size() : size; }
};

struct SoundSetManifestFile {
  std::string name;
  uint64_t size = 0;
  std::string sha256;
};

struct SoundSetManifest {
  int format = kSoundSetFormat;
  std::string tool;  // what wrote it: "vornak 1.4.0"
  std::string mod_label, car_label;
  std::vector<SoundSetManifestFile> files;
};

// The manifest as text ("vornak-sound-set 1", then one "key value" line each, LF ends),
// and back. Parse throws Failure for a text that is not one, or of a format it does not
// know.
std::string FormatSoundSetManifest(const SoundSetManifest& manifest);
SoundSetManifest ParseSoundSetManifest(std::string_view text);

// ---- export ------------------------------------------------------------------------

// The files an export of one car holds, in the archive's order: the profile as it is on
// disk (as qelta.ini), each recording it names once (under the profile's spelling, in
// slot order) and the manifest. Reads the car's files; throws Failure when the profile is
// missing or damaged, a recording is missing or `check` refuses it, or the set is over
// the limits an import takes. The caller holds the InstallLock.
std::vector<SoundSetFile> PlanSoundSetExport(const std::string& sim_folder, int mod, int car,
                                             const RecordingCheck& check);

// ---- import ------------------------------------------------------------------------

// What an import is asked to do, as values.
struct ImportRequest {
  std::string sim_folder;  // without a trailing separator
  int mod = 0;
  int car = 0;
  std::vector<SoundSetEntry> entries;
  uint64_t archive_bytes = 0;  // the archive's own size, for the compression ratio
  std::string profile;         // the profile to take ("" when the archive holds one)
  RecordingCheck check;
  int keep = kKeepBackups;  // backups of the car kept after the import's own
  // Go on when the archive lacks recordings the profile names and the chassis folder has
  // files of those names: the profile is imported over the car's own recordings. Without
  // it such an import is refused (SoundSetKeepNeeded), since the car would sound as neither.
  bool keep_own = false;
};

// One file an import writes, or leaves as it is.
struct ImportFile {
  std::string path;      // in the chassis folder, as the path rules give it
  std::string relative;  // below the simulator folder
  std::string entry;     // the archive's entry it comes from
  std::string bytes;  // held for the profile; a recording's are read again (`read`)
  uint64_t size = 0;  // a recording's: its size and SHA-256, as the plan read it
  std::string sha256{};
  std::function<std::string()> read{};
  bool exists = false;     // a file of that name is there now (case ignored)
  bool unchanged = false;  // and it holds these bytes already: not written
  uint64_t Size() const { return read ? size : bytes.size(); }
  // The bytes to write; a recording's read again, Failure when they are not what was planned.
  std::string Bytes() const {
    if (!read) return bytes;
    std::string again = read();
    if (again.size() != size) throw Failure("the archive changed while it was imported; import it again");
    return again;
  }
  // Not beside the profile: the one entry of its name in a folder below the profile's.
  bool below = false;
};

// A recording the profile names that the archive does not hold, so the chassis folder's
// own file of that name stays.
struct KeptRecording {
  std::string name;       // as the profile names it
  std::string relative;   // the car's own file, below the simulator folder
  std::string elsewhere;  // the archive's entry of that name outside the profile's folder, or ""
};

// Everything an import does, worked out without writing a file.
struct ImportPlan {
  std::string profile_entry;  // the profile taken, as SoundSetEntryPath gives it
  ChassisSetting setting;     // as the profile reader reads it
  std::optional<SoundSetManifest> manifest;
  std::vector<ImportFile> files;  // the recordings in slot order, then the profile
  // Recordings the profile names that the archive does not hold and the chassis folder
  // does: the install would use those, which the import takes only with keep_own.
  std::vector<KeptRecording> kept;
  // Entries another system left in the archive (IsLeftBySystem), as the archive names them:
  // passed over.
  std::vector<std::string> ignored;
  // What the import replaces or adds, relative to the simulator folder: the backup
  // saves exactly these.
  std::vector<std::string> backup_files;
  bool Changes() const { return !backup_files.empty(); }
};

// An import whose archive lacks recordings that the car's own files would stand in for,
// asked without keep_own. Kept() lists them.
class SoundSetKeepNeeded : public SoundSetRefused {
 public:
  SoundSetKeepNeeded(const std::string& reason, std::vector<KeptRecording> kept)
      : SoundSetRefused(reason), m_kept(std::move(kept)) {}
  const std::vector<KeptRecording>& Kept() const { return m_kept; }

 private:
  std::vector<KeptRecording> m_kept;
};

// What keeping `plan.kept` means, as one paragraph for the user ("" when nothing is kept):
// which recordings the archive lacks and that the car's own stay under the new profile.
std::string KeptRecordingsText(const ImportPlan& plan);

// Throws SoundSetKeepNeeded when the plan changes the car, keeps some of its own
// recordings, and `request` did not ask for that.
void RequireKeepChosen(const ImportRequest& request, const ImportPlan& plan);

// The plan for `request`; writes nothing. Throws SoundSetRefused (or SoundSetChoiceNeeded)
// naming the entry, for everything item by item that an import must refuse, and for
// what would stop it after its first change (PreflightChanges). The caller holds the
// InstallLock.
ImportPlan PlanImport(const ImportRequest& request);

// Plans `request`, backs up what the plan replaces or adds (variant "Import"), writes the
// recordings and then the profile, and keeps the car's newest backups. Gives the plan
// carried out, and in `backup` the backup made (none when nothing changed). Throws
// Failure with the message to show (SoundSetKeepNeeded as RequireKeepChosen says). The
// caller holds the InstallLock.
ImportPlan RunImportRequest(const ImportRequest& request, std::string* backup_id = nullptr,
                            std::string* note = nullptr);

}  // namespace vornak
