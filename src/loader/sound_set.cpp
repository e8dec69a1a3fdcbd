/*
 * Packs a car's sounds into a sound set and brings one back: a profile, the recordings it names
 * and a manifest with their sizes and SHA-256 digests. PlanSoundSetExport returns the files to
 * pack, and the manifest comes last because it describes the others. For an import, PlanImport
 * checks the entries, picks a profile and finds a source for each recording; RunImportRequest then
 * asks RequireKeepChosen, makes a backup and writes in the plan's order. Entry names go through
 * SoundSetEntryPath before they are compared, and lower-case names serve as keys, so spellings
 * that differ only in case meet.
 */
#include "loader/sound_set.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "loader/profile.h"
#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/printable.h"
#include "platform/sha256.h"
#include "version.h"

namespace vornak {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// the bytes of a UTF-8 name are where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A name from an archive as a message carries it, so a crafted name cannot break the
// message it stands in.
std::string Named(const std::string& name) { return Quoted(Printable(name)); }

std::string EntryNamed(const std::string& name) { return "The archive's entry " + Named(name); }

// An entry as a message names it: as the profile would spell it and, where the archive
// stores other bytes (a name in the zip format's old code page), as the archive does.
std::string Named(const SoundSetEntry& entry) {
  if (entry.stored_name.empty() || entry.stored_name == entry.name) return Named(entry.name);
  return Named(entry.name) + " (in the archive " + Named(entry.stored_name) + ")";
}
std::string EntryNamed(const SoundSetEntry& entry) { return "The archive's entry " + Named(entry); }

// "" stands for the top of the archive: "a/b/c.wav" gives "a/b", while "c.wav" gives "". BasePart
// gives "c.wav" for both. Both expect '/' as the only separator, as SoundSetEntryPath leaves it.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BasePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds the separator itself, so sim_folder must come without one at its end. From "/sim", the path
// "/sim/a//b.wav" becomes "a/b.wav"; a path outside the folder is not shortened, only its doubled
// slashes go.
std::string RelativeTo(const std::string& sim_folder, const std::string& path) {
  const std::string root = sim_folder + kSep;
  std::string relative = path.starts_with(root) ? path.substr(root.size()) : path;
  // The path rules leave a doubled separator where a chassis folder is empty.
  std::string single;
  for (const char c : relative)
    if (!(c == '/' && !single.empty() && single.back() == '/')) single += c;
  return single;
}

std::string VersionText() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted; without the cast they would be negative
// where char is signed and count as below 0x20. A line break is caught, which matters because a
// manifest entry is one line.
bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// True for names such as "." and "./", which SoundSetEntryPath would refuse as naming no file. A
// name with ".." is left out here, so it still reaches that function and is refused there.
bool IsTopFolder(const std::string& name) {
  return !name.empty() && name.find_first_not_of("./\\") == std::string::npos && name.find("..") == std::string::npos;
}

// Shifting by 20 divides by 1048576 and drops the rest, so 1572864 bytes read as "1 MB".
std::string SizeText(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Where an archive holds a recording that is not beside the profile: the file entries of
// that name in folders below the profile's folder, and the first one outside it.
struct Elsewhere {
  // These pointers, like `outside`, point into the vector given to FindElsewhere and hold only as
  // long as it is neither changed nor destroyed.
  std::vector<const SoundSetEntry*> below;
  const SoundSetEntry* outside = nullptr;
};

// Called once the profile's own folder has been searched, so entries directly in it are skipped.
// With the folder "set", "set/wav/a.wav" is below it and "other/a.wav" is outside.
Elsewhere FindElsewhere(const std::vector<SoundSetEntry>& entries, const std::string& folder, const std::string& name) {
  Elsewhere where;
  // The slash keeps "set2/a.wav" from counting as below "set". For a profile at the top the prefix
  // is empty and every path starts with it, so nothing is outside then.
  const std::string prefix = Lower(folder.empty() ? folder : folder + "/");
  for (const SoundSetEntry& entry : entries) {
    if (entry.kind != EntryKind::File) continue;
    const std::string path = SoundSetEntryPath(entry.name);
    if (IsLeftBySystem(path) || !EqualIgnoringAsciiCase(BasePart(path), name)) continue;
    const std::string lower_folder = Lower(FolderPart(path));
    if (lower_folder == Lower(folder)) continue;
    if (Lower(path).starts_with(prefix))
      where.below.push_back(&entry);
    else if (!where.outside)
      where.outside = &entry;
  }
  return where;
}

}  // namespace

// Expects a path as SoundSetEntryPath returns it. The folder name is matched only against parts
// with a slash after them and the file names only against the last part: "__MACOSX/a.wav" is left
// out, while a file itself called "__MACOSX" is not.
bool IsLeftBySystem(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = Lower(path.substr(start, end - start));
    // `end` stops short of the path's size only when a slash was found, which tells a folder part
    // from the final one.
    if (end < path.size() ? part == "__macosx" : (part == ".ds_store" || part == "thumbs.db" || part == "desktop.ini"))
      return true;
    start = end + 1;
  }
  return false;
}

// Gives the entry's path with single '/' separators, its "." parts and trailing slash dropped and
// its case kept: "set\.\wav//a.wav" becomes "set/wav/a.wav". Throws SoundSetRefused for a name
// that could lead out of the folder or that leaves nothing.
std::string SoundSetEntryPath(const std::string& name) {
  const std::string why = EntryNamed(name);
  if (name.empty()) throw SoundSetRefused("The archive holds an entry without a name.");
  if (HasControlByte(name)) throw SoundSetRefused(why + " holds a control character in its name.");
  std::string path = name;
  // Done before the tests below, so "\a.wav" and "set\..\a.wav" are refused just as they are with
  // forward slashes.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.front() == '/') throw SoundSetRefused(why + " is an absolute path, outside the chassis folder.");
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    throw SoundSetRefused(why + " names a drive, outside the chassis folder.");
  std::string normal;
  size_t start = 0;
  // The bound includes path.size() so that the last part, which no slash follows, is handled too:
  // min() turns a failed find into the path's end, and the step past it ends the loop.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") throw SoundSetRefused(why + " climbs out of the folder it is unpacked into (\"..\").");
    if (!part.empty() && part != ".") normal += (normal.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (normal.empty()) throw SoundSetRefused(why + " names no file.");
  return normal;
}

// Judges the list by the names, kinds and sizes it carries and calls no entry's reader, so
// PlanImport can run it before anything is unpacked. Throws at the first entry that breaks a rule;
// later code relies on there being no two paths that differ only in case.
void CheckSoundSetEntries(const std::vector<SoundSetEntry>& entries, uint64_t archive_bytes) {
  if (entries.size() > kSoundSetMaxEntries)
    throw SoundSetRefused("The archive holds " + std::to_string(entries.size()) + " entries; a sound set has at most " +
                          std::to_string(kSoundSetMaxEntries) + ".");
  // Files and folders share this map, so a file "Wav" beside a folder "wav/" is refused as well.
  std::map<std::string, std::string> seen;  // lower-case path -> the entry's name
  uint64_t total = 0;
  for (const SoundSetEntry& entry : entries) {
    // The folder an archive is made from ("./", as bsdtar writes it) is the top itself.
    if (entry.kind == EntryKind::Folder && IsTopFolder(entry.name)) continue;
    const std::string path = SoundSetEntryPath(entry.name);
    const std::string why = EntryNamed(entry);
    switch (entry.kind) {
      case EntryKind::File:
      case EntryKind::Folder:
        break;
      case EntryKind::Link:
        throw SoundSetRefused(why + " is a link; a sound set holds files only.");
      case EntryKind::Device:
        throw SoundSetRefused(why + " is a device; a sound set holds files only.");
      case EntryKind::Pipe:
        throw SoundSetRefused(why + " is a named pipe (FIFO), which no archive of files holds: the archive is "
                              "damaged or crafted; a sound set holds files only.");
      case EntryKind::Other:
        throw SoundSetRefused(why + " is neither a file nor a folder; a sound set holds files only.");
    }
    if (entry.encrypted) throw SoundSetRefused(why + " is encrypted.");
    const auto [it, added] = seen.emplace(Lower(path), entry.name);
    if (!added)
      throw SoundSetRefused(why + " and the entry " + Named(it->second) +
                            " differ only in case (or not at all): which one is meant cannot be told.");
    if (entry.size > kSoundSetMaxEntryBytes)
      throw SoundSetRefused(why + " unpacks to more than " + SizeText(kSoundSetMaxEntryBytes) +
                            ", more than any recording of a sound set.");
    // The entry's own limit is tested first and the running total after each addition, so the sum
    // is never more than one entry above the total limit and a huge recorded size cannot wrap it.
    total += entry.size;
    if (total > kSoundSetMaxTotalBytes)
      throw SoundSetRefused("The archive unpacks to more than " + SizeText(kSoundSetMaxTotalBytes) + " (at the entry " +
                            Named(entry.name) + "), more than any sound set.");
    // Small archives pass whatever their ratio, through the floor. Dividing the total avoids
    // multiplying archive_bytes, and it rounds down: with a ratio of 100 and an archive of 10
    // bytes, a total of 1099 would give 10 and pass this comparison, while 1100 gives 11 and does
    // not.
    if (total > kSoundSetRatioFloorBytes && total / kSoundSetMaxRatio > archive_bytes)
      throw SoundSetRefused("The archive unpacks to more than " + std::to_string(kSoundSetMaxRatio) +
                            " times its size (at the entry " + Named(entry.name) + "), which no sound set does.");
  }
}

// Returns the paths as SoundSetEntryPath spells them, in the archive's order. PlanImport takes a
// single one without asking and otherwise needs the request to name one.
std::vector<std::string> SoundSetProfiles(const std::vector<SoundSetEntry>& entries) {
  std::vector<std::string> profiles;
  for (const SoundSetEntry& entry : entries) {
    // The kind is tested before the name is read: CheckSoundSetEntries lets a top folder such as
    // "./" pass, and SoundSetEntryPath would throw for it.
    if (entry.kind != EntryKind::File) continue;
    const std::string path = SoundSetEntryPath(entry.name);
    if (IsLeftBySystem(path)) continue;
    if (EqualIgnoringAsciiCase(BasePart(path), kProfileName)) profiles.push_back(path);
  }
  return profiles;
}

// Writes one item a line with nothing escaped, so a label or name must hold no line break. The
// name ends a "file" line because it may hold spaces, which ParseSoundSetManifest then needs no
// quoting to read.
std::string FormatSoundSetManifest(const SoundSetManifest& manifest) {
  std::string text = std::string(kSoundSetMagic) + " " + std::to_string(manifest.format) + "\n";
  text += "tool " + manifest.tool + "\n";
  text += "mod " + manifest.mod_label + "\n";
  text += "car " + manifest.car_label + "\n";
  for (const auto& file : manifest.files)
    text += "file " + std::to_string(file.size) + " " + file.sha256 + " " + file.name + "\n";
  return text;
}

// The messages thrown here start with "it" or "its" because PlanImport puts the manifest's name in
// front of them. The first line must give the format; the others may come in any order, and an
// unknown key is passed over.
SoundSetManifest ParseSoundSetManifest(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A last line without a line break counts as a line, and a break at the very end adds no empty
  // one.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // A value keeps no CR at its end: the writer could not give it back.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  const std::string magic = std::string(kSoundSetMagic) + " ";
  if (lines.empty() || !lines[0].starts_with(magic)) throw Failure("it is not a Vornak sound set manifest");
  const std::string version = lines[0].substr(magic.size());
  SoundSetManifest manifest;
  const auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), manifest.format);
  // from_chars stops at the first character that is no digit and reports no error for it, so "1x"
  // is caught only by comparing where it stopped with the end. A number too large for the field
  // shows in `ec`.
  if (version.empty() || ec != std::errc() || end != version.data() + version.size())
    throw Failure("its format \"" + version + "\" is not a number");
  if (manifest.format != kSoundSetFormat)
    throw Failure("its format is " + version + ", which this version of Vornak does not know (it reads format " +
                  std::to_string(kSoundSetFormat) + ")");
  std::set<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Only the first space separates, so labels keep theirs. A line without a space is all key
    // with an empty value.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "tool") {
      manifest.tool = value;
    } else if (key == "mod") {
      manifest.mod_label = value;
    } else if (key == "car") {
      manifest.car_label = value;
    } else if (key == "file") {
      SoundSetManifestFile file;
      const size_t size_end = value.find(' ');
      const std::string size = value.substr(0, size_end);
      const auto [size_stop, size_ec] = std::from_chars(size.data(), size.data() + size.size(), file.size);
      const bool size_ok = !size.empty() && size_ec == std::errc() && size_stop == size.data() + size.size();
      if (size_ok && size_end != std::string::npos) {
        // Offsets count from the space after the size. For a value starting "5 ", size_end is 1:
        // the digest takes positions 2 to 65, the next space must stand at 66 and the name starts
        // at 67. The length test demands at least one character of name before position 66 is
        // looked at; otherwise the name stays empty and the line is refused below.
        file.sha256 = value.substr(size_end + 1, 64);
        if (value.size() > size_end + 66 && value[size_end + 65] == ' ') file.name = value.substr(size_end + 66);
      }
      if (!size_ok || !IsSha256Hex(file.sha256) || file.name.empty())
        throw Failure("its line " + std::to_string(i + 1) + " is not \"file SIZE SHA-256 NAME\"");
      // Compared in lower case, as PlanImport looks the names up that way and two such lines would
      // mean the same entry.
      if (!names.insert(Lower(file.name)).second) throw Failure("it names " + Named(file.name) + " twice");
      manifest.files.push_back(std::move(file));
    } else if (!line.empty()) {
      // A later version 1 may say more; what this one needs is all above.
    }
  }
  return manifest;
}

// The result holds the profile first, then the recordings in the order the slots first name them,
// then the manifest. Only the profile and the manifest carry their bytes; a recording carries its
// path, size and digest. Throws Failure at the first thing that would leave the set incomplete or
// over the import's limits.
std::vector<SoundSetFile> PlanSoundSetExport(const std::string& sim_folder, int mod, int car,
                                             const RecordingCheck& check) {
  const ModCatalog& catalog = BuiltInCatalog();
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  const std::string profile_path = ProfilePath(sim_folder, mod, car);
  // Asked before the file is looked for: when several spellings could be meant, taking one would
  // be a guess.
  if (const std::string ambiguity = CaseAmbiguity(profile_path); !ambiguity.empty())
    throw Failure(Sentence("The export cannot tell which profile to take: " + ambiguity));
  if (!FileExists(profile_path))
    throw Failure("The profile " + Quoted(SpelledOnDisk(profile_path)) + " of " + where +
                  " does not exist: there is nothing to export.");
  std::vector<SoundSetFile> files;
  files.push_back({kProfileName, WithContext("The profile " + Quoted(profile_path) + " of " + where + " cannot be read: ",
                                             [&] { return ReadFileBytes(profile_path); }, ".")});
  ChassisSetting setting;
  try {
    setting = ParseProfile(files[0].bytes);
  } catch (const ProfileDamaged& damaged) {
    throw Failure(Sentence("The profile " + Quoted(profile_path) + " is damaged: " + damaged.what()));
  }
  std::set<std::string> named;
  uint64_t total = files[0].bytes.size();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string& name = setting.SoundFileNames[slot];
    const std::string sound = "Sound " + std::to_string(slot);
    if (name.empty()) throw Failure(sound + " of " + where + " names no recording: there is no sound set to export.");
    // A recording called like the profile or the manifest would clash with that file in the
    // archive, where all of them lie in one folder.
    if (!IsBareFileName(name) || HasControlByte(name) || EqualIgnoringAsciiCase(name, kSoundSetManifestName) ||
        EqualIgnoringAsciiCase(name, kProfileName))
      throw Failure(sound + " names the recording " + Named(name) +
                    ", which is not a plain file name in the chassis folder.");
    // Several slots may name one recording; it is packed and counted once, even when their
    // spellings differ in case.
    if (!named.insert(Lower(name)).second) continue;
    const std::string path = ChassisSoundDir(sim_folder, mod, car) + name;
    if (const std::string ambiguity = CaseAmbiguity(path); !ambiguity.empty())
      throw Failure(Sentence("The export cannot tell which recording to take: " + ambiguity));
    if (!FileExists(path)) throw Failure(sound + " names the recording " + Quoted(path) + ", which does not exist.");
    // Read once, piece by piece, for its size, its digest and the check; read again as
    // the archive is written, so that no more than one recording is held.
    Sha256 digest;
    uint64_t size = 0;
    const auto too_large = [&] {
      return Failure("The recording " + Quoted(path) + " is over " + SizeText(kSoundSetMaxEntryBytes) +
                     ", more than an import takes.");
    };
    // Size and digest grow only while this runs. A check therefore has to run it exactly once and
    // to the end: stopping early leaves both short, and a second run would count the same bytes
    // twice.
    const ByteFeed feed = [&](const ByteTaker& take) {
      ReadFileChunks(path, [&](std::string_view piece) {
        size += piece.size();
        if (size > kSoundSetMaxEntryBytes) throw too_large();
        digest.Update(piece);
        take(piece);
      });
    };
    // Refuses a large file before reading it; the count inside the feed still applies if more
    // bytes come than this size announced.
    const uint64_t size_hint = OpenableFileSize(path);
    if (size_hint > kSoundSetMaxEntryBytes) throw too_large();
    // Without a check the feed still runs, with a taker that does nothing, because the size and
    // digest for the manifest come from it.
    if (check)
      WithContext(
          "The recording " + Quoted(path) + " cannot be read: ", [&] { check(feed, size_hint, path); }, ".");
    else
      feed([](std::string_view) {});
    total += size;
    if (total > kSoundSetMaxTotalBytes)
      throw Failure("The recordings are over " + SizeText(kSoundSetMaxTotalBytes) +
                    " in all, more than an import takes.");
    files.push_back(SoundSetFile::OnDisk(name, path, size, digest.FinishHex()));
  }
  SoundSetManifest manifest;
  manifest.tool = "vornak " + VersionText();
  manifest.mod_label = catalog.ModLabel.at(mod);
  manifest.car_label = catalog.CarLabel.at(mod).at(car);
  // The profile has no path and is hashed from its bytes, while recordings bring the digest taken
  // as they were read. The manifest joins the files only after this loop, so it does not list
  // itself, and PlanImport exempts it from the listing it demands of the others.
  for (const auto& file : files)
    manifest.files.push_back({file.name, file.Size(), file.path.empty() ? Sha256Hex(file.bytes) : file.sha256});
  files.push_back({kSoundSetManifestName, FormatSoundSetManifest(manifest)});
  return files;
}

// Settles everything about an import before anything is written: which profile, which entry feeds
// each recording, which of the chassis folder's own files would stay, and which targets already
// match. Throws SoundSetChoiceNeeded with the list of profiles when the caller must name one, and
// SoundSetRefused for a set it will not take.
ImportPlan PlanImport(const ImportRequest& request) {
  const std::vector<SoundSetEntry>& entries = request.entries;
  CheckSoundSetEntries(entries, request.archive_bytes);

  const std::vector<std::string> profiles = SoundSetProfiles(entries);
  ImportPlan plan;
  if (profiles.empty()) throw SoundSetRefused("The archive holds no qelta.ini: it is no sound set.");
  if (request.profile.empty()) {
    if (profiles.size() > 1) {
      std::string list;
      for (const auto& p : profiles) list += "\n  " + p;
      throw SoundSetChoiceNeeded(
          "The archive holds " + std::to_string(profiles.size()) + " profiles; name the one to take:" + list, profiles);
    }
    plan.profile_entry = profiles[0];
  } else {
    std::string chosen;
    // A request that is no valid entry path leaves `chosen` empty, so the caller gets the list of
    // profiles below instead of a message about a bad archive entry. At most one profile can
    // match, since paths that differ only in case were refused above.
    try {
      chosen = SoundSetEntryPath(request.profile);
    } catch (const SoundSetRefused&) {
    }
    for (const auto& p : profiles)
      if (!chosen.empty() && EqualIgnoringAsciiCase(p, chosen)) plan.profile_entry = p;
    if (plan.profile_entry.empty()) {
      std::string list;
      for (const auto& p : profiles) list += "\n  " + p;
      throw SoundSetChoiceNeeded("The archive holds no profile " + Named(request.profile) + "; it holds:" + list,
                                 profiles);
    }
  }

  // The files beside the profile, by their lower-case names.
  const std::string folder = FolderPart(plan.profile_entry);
  // Points into request.entries. No key is overwritten, because CheckSoundSetEntries has already
  // refused two paths that are equal in lower case.
  std::map<std::string, const SoundSetEntry*> beside;
  for (const SoundSetEntry& entry : entries) {
    if (entry.kind != EntryKind::File) continue;
    const std::string path = SoundSetEntryPath(entry.name);
    // Such files are only noted in the plan: staying out of `beside`, they need no line in the
    // manifest and cannot serve as a recording.
    if (IsLeftBySystem(path)) {
      plan.ignored.push_back(entry.name);
      continue;
    }
    if (EqualIgnoringAsciiCase(FolderPart(path), folder)) beside[Lower(BasePart(path))] = &entry;
  }
  const auto ReadLimited = [](const SoundSetEntry& entry) {
    std::string bytes = entry.read ? entry.read() : std::string();
    if (bytes.size() > kSoundSetMaxEntryBytes)
      throw SoundSetRefused(EntryNamed(entry.name) + " unpacks to more than " + SizeText(kSoundSetMaxEntryBytes) +
                            ".");
    return bytes;
  };
  // An entry's size and SHA-256, as its reader took them, or from its bytes.
  const auto Digest = [&](const SoundSetEntry& entry) -> std::pair<uint64_t, std::string> {
    // A digest that came with the entry saves unpacking it here; the bytes are still counted and
    // hashed when the recording is fed to the check below.
    if (!entry.sha256.empty()) return {entry.size, entry.sha256};
    const std::string bytes = ReadLimited(entry);
    return {bytes.size(), Sha256Hex(bytes)};
  };
  // The profile and the manifest: small, and read once.
  std::map<std::string, std::string> bytes_of;  // lower-case path -> bytes
  // The reference stays good as more entries are read, because adding to a std::map does not move
  // the values it holds.
  const auto read = [&](const SoundSetEntry& entry) -> const std::string& {
    const std::string key = Lower(SoundSetEntryPath(entry.name));
    auto it = bytes_of.find(key);
    if (it == bytes_of.end()) it = bytes_of.emplace(key, ReadLimited(entry)).first;
    return it->second;
  };

  // at() finds it: the chosen path came from SoundSetProfiles, which takes only file entries of
  // this name that IsLeftBySystem does not claim, and `folder` is that path's own folder.
  const SoundSetEntry& profile_entry = *beside.at(Lower(kProfileName));
  const std::string profile_bytes = read(profile_entry);
  try {
    plan.setting = ParseProfile(profile_bytes);
  } catch (const ProfileDamaged& damaged) {
    throw SoundSetRefused(
        Sentence("The profile " + Named(profile_entry.name) + " in the archive is damaged: " + damaged.what()));
  }

  // A manifest vouches for every file beside it: each is listed, with its size and hash.
  if (const auto it = beside.find(Lower(kSoundSetManifestName)); it != beside.end()) {
    const SoundSetEntry& manifest_entry = *it->second;
    plan.manifest = WithContext<SoundSetRefused>(
        "The manifest " + Named(manifest_entry.name) + " cannot be read: ",
        [&] { return ParseSoundSetManifest(read(manifest_entry)); }, ".");
    std::set<std::string> listed;
    for (const auto& file : plan.manifest->files) {
      listed.insert(Lower(file.name));
      const auto found = beside.find(Lower(file.name));
      if (found == beside.end())
        throw SoundSetRefused("The manifest lists " + Named(file.name) + ", which the archive does not hold.");
      const auto [size, sha256] = Digest(*found->second);
      // The size is compared first because it makes the plainer message; the digest then tells
      // apart files of equal length.
      if (size != file.size)
        throw SoundSetRefused(EntryNamed(*found->second) + " holds " + std::to_string(size) +
                              " bytes; the manifest says " + std::to_string(file.size) + ".");
      if (sha256 != file.sha256)
        throw SoundSetRefused(EntryNamed(*found->second) +
                              " is not the file the manifest names (its SHA-256 differs).");
    }
    // The other direction of the check: a file beside the manifest that it does not list is
    // refused. Entries in folders below are not in `beside` and so are not held to it.
    for (const auto& [key, entry] : beside)
      if (key != Lower(kSoundSetManifestName) && !listed.count(key))
        throw SoundSetRefused(EntryNamed(*entry) + " is not in the manifest beside it.");
  }

  // Names are appended to this directly, so it has to end in a separator.
  const std::string chassis = ChassisSoundDir(request.sim_folder, request.mod, request.car);
  std::set<std::string> taken;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string& name = plan.setting.SoundFileNames[slot];
    const std::string sound = "Sound " + std::to_string(slot) + " of the profile " + Named(profile_entry.name);
    if (name.empty()) throw SoundSetRefused(sound + " names no recording: the install would stop there.");
    if (!IsBareFileName(name) || HasControlByte(name))
      throw SoundSetRefused(sound + " names the recording " + Named(name) +
                            ", which is not a plain file name in the chassis folder.");
    if (const std::string problem = ProfileNameProblem(name); !problem.empty())
      throw SoundSetRefused(sound + " names the recording " + Named(name) +
                            ", which the profile cannot hold: " + problem + "; an install would refuse it.");
    if (EqualIgnoringAsciiCase(name, kProfileName) || EqualIgnoringAsciiCase(name, kSoundSetManifestName))
      throw SoundSetRefused(sound + " names " + Named(name) + " as its recording.");
    // The install does not see hidden files, and the tool's own temporary files are hidden.
    if (name.front() == '.')
      throw SoundSetRefused(sound + " names the hidden file " + Named(name) + ", which the install cannot use.");
    // Slots that share a recording add it to the plan once, by the first one's spelling.
    if (!taken.insert(Lower(name)).second) continue;
    const SoundSetEntry* found_entry = nullptr;
    bool from_below = false;
    // The order of preference is the profile's own folder, then a single match in the folders
    // below it, then the file the chassis folder already has.
    if (const auto found = beside.find(Lower(name)); found != beside.end()) {
      found_entry = found->second;
    } else {
      // Archives as people pack them keep the recordings in a folder of their own below
      // the profile's: the one entry of that name there is meant, two are a guess.
      const Elsewhere where = FindElsewhere(entries, folder, name);
      if (where.below.size() > 1) {
        std::string list;
        for (const SoundSetEntry* entry : where.below) list += "\n  " + Printable(entry->name);
        throw SoundSetRefused(sound + " names the recording " + Named(name) +
                              ", which the archive does not hold beside the profile but " +
                              std::to_string(where.below.size()) +
                              " times in folders below it; which one is meant cannot be told:" + list);
      }
      if (where.below.size() == 1) {
        found_entry = where.below[0];
        from_below = true;
      } else {
        const std::string there = chassis + name;
        if (!FileExists(there))
          throw SoundSetRefused(sound + " names the recording " + Named(name) +
                                ", which neither the archive (beside the profile or below it) nor the chassis folder " +
                                Quoted(chassis) + " holds.");
        // Nothing is read or written for this recording. An entry of its name outside the
        // profile's folder is recorded only so that the message can mention it; it is never used
        // as the source.
        plan.kept.push_back({name, RelativeTo(request.sim_folder, SpelledOnDisk(there)),
                             where.outside ? where.outside->name : std::string()});
        continue;
      }
    }
    // Read, checked and let go: the file is read again from the archive as it is written,
    // so no more than one recording is held at a time.
    const SoundSetEntry& source = *found_entry;
    Sha256 digest;
    uint64_t size = 0;
    // As in the export, size and digest are whole only after one full run. The limit is tested
    // before a piece is passed on, so the check is not handed bytes beyond it, whatever size the
    // entry gave.
    const ByteFeed feed = [&](const ByteTaker& take) {
      const auto counted = [&](std::string_view piece) {
        size += piece.size();
        if (size > kSoundSetMaxEntryBytes)
          throw SoundSetRefused(EntryNamed(source) + " unpacks to more than " + SizeText(kSoundSetMaxEntryBytes) + ".");
        digest.Update(piece);
        take(piece);
      };
      // An entry with a feed comes in pieces; otherwise its reader's whole result counts as one
      // piece, and an entry with neither counts as empty.
      if (source.feed)
        source.feed(counted);
      else
        counted(source.read ? source.read() : std::string());
    };
    if (request.check)
      WithContext<SoundSetRefused>(
          "The recording " + Named(source) + " in the archive cannot be read: ",
          [&] { request.check(feed, source.size, source.name); }, ".");
    else
      feed([](std::string_view) {});
    // The relative path is filled in by the loop further down. The bytes stay empty for good:
    // `read` fetches them again, and size and digest stand in for them until then.
    plan.files.push_back({chassis + name, "", source.name, ""});
    plan.files.back().size = size;
    plan.files.back().sha256 = digest.FinishHex();
    plan.files.back().read = source.read;
    plan.files.back().below = from_below;
  }
  // Added last because RunImportRequest writes in this order. It carries its bytes and no reader,
  // which is how the comparison below tells it from a recording.
  plan.files.push_back(
      {ProfilePath(request.sim_folder, request.mod, request.car), "", profile_entry.name, profile_bytes});

  if (!DirectoryExists(chassis)) throw SoundSetRefused("The chassis folder " + Quoted(chassis) + " does not exist.");
  PlannedChanges changes;
  for (ImportFile& file : plan.files) {
    if (const std::string ambiguity = CaseAmbiguity(file.path); !ambiguity.empty())
      throw SoundSetRefused(Sentence("The import cannot tell which file to replace: " + ambiguity));
    file.relative = RelativeTo(request.sim_folder, SpelledOnDisk(file.path));
    file.exists = FileExists(file.path);
    // A link is not compared, so it is planned for writing even when the file behind it already
    // holds the same bytes.
    if (file.exists && !IsLink(SpelledOnDisk(file.path))) {
      try {
        file.unchanged = file.read ? Sha256FileHex(file.path) == file.sha256 : ReadFileBytes(file.path) == file.bytes;
      } catch (const Failure&) {
        // Unreadable now: it is replaced, and the pre-flight says why it cannot be backed up.
      }
    }
    // A file that already matches is neither backed up nor written nor counted in the pre-flight.
    // For the others the path and its size are added together, so the two lists stay in step.
    if (file.unchanged) continue;
    plan.backup_files.push_back(file.relative);
    changes.written.push_back(file.path);
    changes.written_bytes.push_back(file.Size());
    changes.backed_up.push_back(request.sim_folder + kSep + file.relative);
  }
  if (plan.Changes())
    WithContext<SoundSetRefused>("", [&] { PreflightChanges(request.sim_folder, "import", changes); });
  return plan;
}

std::string KeptRecordingsText(const ImportPlan& plan) {
  if (plan.kept.empty()) return "";
  std::string names;
  for (size_t i = 0; i < plan.kept.size(); ++i) {
    // With three names the separators are "", ", " and " and ", giving "a, b and c"; with two, the
    // second is also the last, giving "a and b".
    names += (i == 0 ? "" : i + 1 == plan.kept.size() ? " and " : ", ") + Named(plan.kept[i].name);
    if (!plan.kept[i].elsewhere.empty())
      names += " (the archive holds " + Named(plan.kept[i].elsewhere) + ", outside the profile's folder)";
  }
  const size_t n = plan.kept.size();
  return "The archive lacks " + std::to_string(n) + (n == 1 ? " recording" : " recordings") +
         " that its profile names: " + names + ". The chassis folder's own " + (n == 1 ? "file" : "files") + " of " +
         (n == 1 ? "that name" : "those names") +
         " would stay, under the archive's profile, so the car would sound as neither the archive's set nor its own.";
}

// Has to run between PlanImport and the first write. It throws SoundSetKeepNeeded with the kept
// recordings, so the caller can ask and try again with keep_own set.
void RequireKeepChosen(const ImportRequest& request, const ImportPlan& plan) {
  // An import that writes nothing leaves the car as it is, whatever it keeps.
  if (plan.Changes() && !plan.kept.empty() && !request.keep_own)
    throw SoundSetKeepNeeded(KeptRecordingsText(plan), plan.kept);
}

// Both backup_id and note may be null. When every file already matches, it returns the plan
// without a backup and leaves both untouched.
ImportPlan RunImportRequest(const ImportRequest& request, std::string* backup_id, std::string* note) {
  ImportPlan plan = PlanImport(request);
  RequireKeepChosen(request, plan);
  if (!plan.Changes()) return plan;
  // Made before the first write and only for the files that will change; a failure here therefore
  // leaves the car as it was.
  const BackupInfo made =
      BackUpBeforeChange(request.sim_folder, request.mod, request.car, plan.backup_files, kVariantImport, kNothingChanged);
  // Set before anything is written, so the caller has the id even when a write then throws.
  if (backup_id) *backup_id = made.id;
  std::vector<std::string> written;
  try {
    // The recordings before the profile, so the profile never names one that is not there.
    for (const ImportFile& file : plan.files) {
      if (file.unchanged) continue;
      WriteFileAtomically(file.path, file.Bytes());
      // Reached only once the write has succeeded, so the file that failed is not listed. Whether
      // this list is empty decides both how the backup is settled and what the message says.
      written.push_back(file.relative);
    }
  } catch (const Failure& failure) {
    const std::string held = SettleBackup(request.sim_folder, made, !written.empty(), request.keep);
    // Filled before the throw below, so the caller can still tell what became of the backup.
    if (note) *note = held;
    std::string what = Sentence(failure.what()) + "\n\n";
    if (written.empty()) {
      what += kNothingChanged;
    } else {
      what += "Written before it stopped:";
      for (const auto& file : written) what += " " + file;
      // Files already written are not rolled back here; the message gives the command that
      // restores them from the backup.
      what += ". vornak restore --mod " + std::to_string(request.mod) + " --car " + std::to_string(request.car) +
              " brings back what was there.";
    }
    throw Failure(what);
  }
  // Passes true because by now every file that differed has been written.
  const std::string held = SettleBackup(request.sim_folder, made, true, request.keep);
  if (note) *note = held;
  return plan;
}

}  // namespace vornak
