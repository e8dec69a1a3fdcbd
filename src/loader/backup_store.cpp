#include "loader/backup_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/entry_stamps.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::sys_time;

constexpr std::string_view kManifestHeader = "vornak backup manifest 1";
constexpr std::string_view kCompleteKey = "complete\t";
// A manifest is never read through a link: whoever planted it would choose what a
// restore writes, and where.
constexpr const char* kManifestIsALink = "its manifest is a link, which Vornak does not follow";
constexpr std::string_view kIndexHeader = "vornak backup index 1";
constexpr const char* kIndexName = "index";
// A save's mark in the store while it writes: a save stopped by a kill leaves it, and only
// then does the clean-up look through the whole store for what that save left.
constexpr const char* kSavingMark = "saving";

// ---- ids: UTC to the microsecond, fixed width, so that names sort by time ----------

std::string TwoDigits(unsigned v) { return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

std::string Digits(uint64_t v, int width) {
  std::string text(width, '0');
  for (int i = width - 1; i >= 0; --i, v /= 10) text[i] = static_cast<char>('0' + v % 10);
  return text;
}

// 20240501T120307.123456Z
std::string IdOf(sys_time<microseconds> t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{t - day};
  return Digits(static_cast<uint64_t>(static_cast<int>(date.year())), 4) + TwoDigits(unsigned(date.month())) +
         TwoDigits(unsigned(date.day())) + "T" + TwoDigits(clock.hours().count()) + TwoDigits(clock.minutes().count()) +
         TwoDigits(static_cast<unsigned>(clock.seconds().count())) + "." +
         Digits(static_cast<uint64_t>(clock.subseconds().count()), 6) + "Z";
}

std::optional<sys_time<microseconds>> TimeOfId(std::string_view id) {
  if (id.size() != 23 || id[8] != 'T' || id[15] != '.' || id[22] != 'Z') return std::nullopt;
  const auto number = [&](size_t at, size_t count) -> std::optional<int> {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (id[i] < '0' || id[i] > '9') return std::nullopt;
      value = value * 10 + (id[i] - '0');
    }
    return value;
  };
  const auto y = number(0, 4), mo = number(4, 2), d = number(6, 2), h = number(9, 2), mi = number(11, 2),
             s = number(13, 2), us = number(16, 6);
  if (!y || !mo || !d || !h || !mi || !s || !us || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month(unsigned(*mo)),
                                         std::chrono::day(unsigned(*d))};
  if (!date.ok()) return std::nullopt;
  return sys_time<microseconds>{std::chrono::sys_days{date}} + std::chrono::hours{*h} + std::chrono::minutes{*mi} +
         std::chrono::seconds{*s} + microseconds{*us};
}

// ISO 8601 in local time with the offset in force then: 2024-05-01T14:03:07+02:00.
std::string LocalTimeText(sys_time<microseconds> t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  const std::tm local = LocalTimeOf(seconds);
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) return {};
  // The offset in force then, in ISO 8601's extended form as the date is: +02:00. (strftime's
  // %z gives the zone's name on Windows.)
  const long offset = UtcOffsetSeconds(seconds);
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(text) + zone;
}

// ---- manifest lines -------------------------------------------------------------------

std::vector<std::string_view> SplitTabs(std::string_view line, size_t max_fields) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < max_fields) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  return err == std::errc() && end == text.data() + text.size();
}

// Labels come from the catalog and end their lines; only a line break would end them
// early (a tab or CR in one reads back as it was written).
std::string OneLine(const std::string& text) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// ---- files ---------------------------------------------------------------------------

bool EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// True when the files at `a` and `b` hold the same bytes; false when they differ, one
// is missing or cannot be read. Streamed: a backup needs no memory for a file's size.
bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code ec_a, ec_b;
  if (!EntryExists(a) || !EntryExists(b) || fs::file_size(a, ec_a) != fs::file_size(b, ec_b) || ec_a || ec_b)
    return false;
  std::ifstream other(b, std::ios::binary);
  if (!other) return false;
  bool same = true;
  std::string piece;
  try {
    ReadFileChunks(a, [&](std::string_view chunk) {
      if (!same) return;
      piece.resize(chunk.size());
      other.read(piece.data(), static_cast<std::streamsize>(chunk.size()));
      same = static_cast<size_t>(other.gcount()) == chunk.size() && chunk == piece;
    });
  } catch (const Failure&) {
    return false;
  }
  return same && other.peek() == std::char_traits<char>::eof();
}

// True when the file's permission bits are the ones `file` recorded, or it recorded none.
bool ModeAsRecorded(const std::string& path, const BackupEntry& file) {
  if (file.mode < 0) return true;
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions() & fs::perms::all;
  return !ec && static_cast<int>(perms) == (file.mode & 0777);
}

// The permission bits for reading and writing of a regular file, or nullopt.
std::optional<fs::perms> ReadWriteBits(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                  fs::perms::others_read | fs::perms::others_write;
  return status.permissions() & rw;
}

void MakeFolders(const std::string& folder, const std::string& what) {
  if (const std::string foreign = ForeignEntry(folder); !foreign.empty())
    throw Failure("Could not create " + what + " \"" + folder + "\": " + foreign);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Failure("Could not create " + what + " \"" + folder + "\": " + ec.message());
  if (!fs::is_directory(folder, ec)) throw Failure("Could not create " + what + " \"" + folder + "\": not a folder");
}

// The names in `folder`; none when it does not exist. Throws Failure when it is there
// but cannot be listed: an empty list would make a prune take every copy for unused.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found) return names;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  if (ec) throw Failure("Could not list the backup folder \"" + folder + "\": " + ec.message());
  return names;
}

// The mod and car a damaged manifest names in its first lines, when it still does.
void CarOfDamaged(std::string_view text, UnreadableManifest& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // a cut-off line tells nothing sure
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    for (const char* key : {"mod\t", "car\t"}) {
      if (!line.starts_with(key)) continue;
      std::string_view rest = line.substr(4);
      rest = rest.substr(0, rest.find('\t'));
      int value = 0;
      const auto [p, err] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (err == std::errc() && p == rest.data() + rest.size()) (key[0] == 'm' ? out.mod : out.car) = value;
    }
  }
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// ASCII letters in lower case: the same file under another case on a mixed-case folder.
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The first 16 hex digits of an object's SHA-256, which the index keeps. Two objects
// that share them both count as used: a collision keeps a copy, never removes one.
uint64_t ObjectKey(std::string_view sha256) {
  uint64_t key = 0;
  for (size_t i = 0; i < 16 && i < sha256.size(); ++i) {
    const char c = sha256[i];
    key = key << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return key;
}

}  // namespace

// One manifest as the index keeps it: whose it is, whether it is the car's first, the
// objects it uses, and the stamp of the manifest file it was read from.
struct IndexedBackup {
  std::string id;
  int mod = 0;
  int car = 0;
  bool first = false;
  std::vector<uint64_t> objects;  // ObjectKey of each stored file
  EntryStamp stamp;
};

struct StoreIndex {
  std::vector<IndexedBackup> backups;          // every readable manifest, newest first
  std::vector<UnreadableManifest> unreadable;  // newest first
  bool stale = false;                          // differs from the index file
};

namespace {

IndexedBackup Indexed(const BackupInfo& info, const EntryStamp& stamp) {
  IndexedBackup indexed{info.id, info.mod, info.car, info.first, {}, stamp};
  for (const auto& file : info.files)
    if (file.present) indexed.objects.push_back(ObjectKey(file.sha256));
  return indexed;
}

std::string FormatIndex(const StoreIndex& index) {
  std::string text = std::string(kIndexHeader) + "\n";
  text.reserve(index.backups.size() * 256);
  for (const auto& b : index.backups) {
    // A manifest that is not a regular file is read again each time.
    if (!b.stamp.regular) continue;
    text += b.id + "\t" + std::to_string(b.stamp.size) + "\t" + std::to_string(b.stamp.modified) + "\t" +
            std::to_string(b.stamp.changed) + "\t" + std::to_string(b.stamp.file_id) + "\t" + std::to_string(b.mod) +
            "\t" + std::to_string(b.car) + "\t" + (b.first ? "1" : "0") + "\t";
    for (size_t i = 0; i < b.objects.size(); ++i) {
      if (i) text += ',';
      for (int shift = 60; shift >= 0; shift -= 4) text += "0123456789abcdef"[(b.objects[i] >> shift) & 0xf];
    }
    text += "\n";
  }
  text += std::string(kCompleteKey) + Sha256Hex(text) + "\n";
  return text;
}

// The index file's entries by id; none when it is missing, damaged or not a plain file:
// then every manifest is read, as without an index.
std::map<std::string, IndexedBackup> ParseIndex(std::string_view text) {
  std::map<std::string, IndexedBackup> entries;
  if (text.size() < kCompleteKey.size() + 65 || text.back() != '\n') return {};
  const size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return {};
  const std::string_view body = text.substr(0, last + 1);
  const std::string_view closing = text.substr(last + 1, text.size() - last - 2);
  if (!closing.starts_with(kCompleteKey) || closing.substr(kCompleteKey.size()) != Sha256Hex(body)) return {};
  size_t start = 0;
  bool header = false;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!header) {
      if (line != kIndexHeader) return {};
      header = true;
      continue;
    }
    const auto fields = SplitTabs(line, 9);
    IndexedBackup b;
    int first = 0;
    if (fields.size() != 9 || !TimeOfId(fields[0]) || !ParseNumber(fields[1], b.stamp.size) ||
        !ParseNumber(fields[2], b.stamp.modified) || !ParseNumber(fields[3], b.stamp.changed) ||
        !ParseNumber(fields[4], b.stamp.file_id) || !ParseNumber(fields[5], b.mod) || !ParseNumber(fields[6], b.car) ||
        !ParseNumber(fields[7], first) || first < 0 || first > 1)
      return {};
    b.id = fields[0];
    b.stamp.name = b.id;
    b.stamp.regular = true;
    b.first = first == 1;
    for (std::string_view keys = fields[8]; !keys.empty();) {
      const std::string_view key = keys.substr(0, keys.find(','));
      if (key.size() != 16 ||
          !std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
      b.objects.push_back(ObjectKey(key));
      keys.remove_prefix(std::min(keys.size(), key.size() + 1));
    }
    entries[b.id] = std::move(b);
  }
  return entries;
}

}  // namespace

// ---- text entry points ------------------------------------------------------------------

std::string FormatManifest(const BackupInfo& info) {
  std::string text;
  text += std::string(kManifestHeader) + "\n";
  text += "time\t" + info.time + "\n";
  text += "mod\t" + std::to_string(info.mod) + "\t" + OneLine(info.mod_label) + "\n";
  text += "car\t" + std::to_string(info.car) + "\t" + OneLine(info.car_label) + "\n";
  text += "variant\t" + OneLine(info.variant) + "\n";
  text += "stored\t" + std::to_string(info.bytes_stored) + "\n";
  if (info.first) text += "first\n";
  for (const auto& file : info.files) {
    if (file.present) {
      text += "file\t" + std::to_string(file.size) + "\t" + file.sha256 + "\t" + file.relative + "\n";
      if (file.mode >= 0) {
        char octal[16];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(file.mode));
        text += std::string("mode\t") + octal + "\n";
      }
    } else
      text += "absent\t" + file.relative + "\n";
  }
  text += std::string(kCompleteKey) + Sha256Hex(text) + "\n";
  return text;
}

std::optional<BackupInfo> ParseManifest(std::string_view text, const std::string& id) {
  // The last line vouches for every byte before it; without it the write never finished.
  if (text.size() < kCompleteKey.size() + 65 || text.back() != '\n') return std::nullopt;
  const size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, last + 1);
  const std::string_view closing = text.substr(last + 1, text.size() - last - 2);
  if (!closing.starts_with(kCompleteKey) || closing.substr(kCompleteKey.size()) != Sha256Hex(body)) return std::nullopt;

  BackupInfo info;
  info.id = id;
  bool header = false, time = false, mod = false, car = false, variant = false;
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!header) {
      if (line != kManifestHeader) return std::nullopt;
      header = true;
      continue;
    }
    const auto key_end = line.find('\t');
    const std::string_view key = line.substr(0, key_end);
    const std::string_view rest = key_end == std::string_view::npos ? std::string_view{} : line.substr(key_end + 1);
    if (key == "time") {
      info.time = rest;
      time = true;
    } else if (key == "mod" || key == "car") {
      const auto fields = SplitTabs(rest, 2);
      int index = 0;
      if (fields.size() != 2 || !ParseNumber(fields[0], index)) return std::nullopt;
      (key == "mod" ? info.mod : info.car) = index;
      (key == "mod" ? info.mod_label : info.car_label) = fields[1];
      (key == "mod" ? mod : car) = true;
    } else if (key == "variant") {
      info.variant = rest;
      variant = true;
    } else if (key == "stored") {
      if (!ParseNumber(rest, info.bytes_stored)) return std::nullopt;
    } else if (key == "first") {
      if (key_end != std::string_view::npos || info.first) return std::nullopt;
      info.first = true;
    } else if (key == "file") {
      const auto fields = SplitTabs(rest, 3);
      BackupEntry entry;
      entry.present = true;
      if (fields.size() != 3 || !ParseNumber(fields[0], entry.size) || !IsSha256Hex(fields[1])) return std::nullopt;
      entry.sha256 = fields[1];
      entry.relative = fields[2];
      info.files.push_back(std::move(entry));
    } else if (key == "mode") {
      // The mode of the file line before it.
      unsigned mode = 0;
      const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), mode, 8);
      if (info.files.empty() || !info.files.back().present || info.files.back().mode >= 0 || rest.empty() ||
          err != std::errc() || end != rest.data() + rest.size() || mode > 07777)
        return std::nullopt;
      info.files.back().mode = static_cast<int>(mode);
    } else if (key == "absent") {
      info.files.push_back({std::string(rest), false, 0, {}});
    } else {
      return std::nullopt;
    }
  }
  if (!header || !time || !mod || !car || !variant) return std::nullopt;
  return info;
}

std::string BackupRelativePath(const std::string& relative) {
  const auto refuse = [&](const std::string& why) -> std::string {
    throw Failure("Cannot back up \"" + relative + "\": " + why);
  };
  if (relative.empty()) refuse("the path is empty");
  if (relative.find_first_of("\t\r\n") != std::string::npos) refuse("the path holds a tab or a line break");
  std::string normal = relative;
  std::replace(normal.begin(), normal.end(), '\\', '/');
  if (normal.front() == '/') refuse("the path is not relative to the simulator folder");
  // An empty component is no component: "a//b" is "a/b" to the system, and an empty
  // chassis folder in the catalog gives such a path.
  std::vector<std::string> parts;
  for (size_t start = 0; start <= normal.size();) {
    const size_t slash = std::min(normal.find('/', start), normal.size());
    if (slash > start) parts.push_back(normal.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.empty()) refuse("the path is empty");
  if (parts.front().find(':') != std::string::npos) refuse("the path names a drive");
  for (const auto& part : parts)
    if (part == "." || part == "..") refuse("the path does not stay inside the simulator folder");
  normal.clear();
  for (const auto& part : parts) normal += (normal.empty() ? "" : "/") + part;
  std::string first = parts.front();
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (first == kBackupFolderName) refuse("the path is inside the backup store");
  return normal;
}

// ---- the store ----------------------------------------------------------------------

BackupStore::BackupStore(std::string sim_folder)
    : m_sim(std::move(sim_folder)),
      m_root(m_sim + kSep + kBackupFolderName),
      m_objects(m_root + kSep + "objects"),
      m_manifests(m_root + kSep + "manifests") {}

// The file as every operation finds it: the install, the backup and the restore must
// agree on which file a name is, or the backup saves another file than the one replaced.
std::string BackupStore::SimPath(const std::string& relative) const {
  std::string native = BackupRelativePath(relative);
  std::replace(native.begin(), native.end(), '/', kSep[0]);
  const std::string path = m_sim + kSep + native;
  if (const std::string ambiguity = CaseAmbiguity(path); !ambiguity.empty())
    throw Failure("Cannot tell which file \"" + relative + "\" is: " + ambiguity);
  std::string spelled = SpelledOnDisk(path);
  if (const std::string foreign = ForeignEntry(spelled); !foreign.empty())
    throw Failure("Cannot go through to \"" + relative + "\": " + foreign);
  return spelled;
}

std::string BackupStore::ObjectPath(const std::string& sha256) const { return m_objects + kSep + sha256; }

// The store is never followed through a link: one planted there would have the copies
// written, read or removed wherever it points.
void BackupStore::RefuseLinks() const {
  if (const std::string foreign = ForeignEntry(m_sim); !foreign.empty()) throw Failure(foreign);
  for (const std::string* folder : {&m_root, &m_objects, &m_manifests}) {
    if (const std::string foreign = ForeignEntry(*folder); !foreign.empty()) throw Failure(foreign);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(*folder, ec);
    if (status.type() == fs::file_type::not_found) continue;
    if (fs::is_symlink(status))
      throw Failure("The backup folder \"" + *folder +
                    "\" is a link, which Vornak does not follow; remove or rename it");
    if (!fs::is_directory(status))
      throw Failure("The backup folder \"" + *folder + "\" is not a folder; remove or rename it");
  }
}

void BackupStore::CheckWritable() const {
  RefuseLinks();
  // The deepest folder of each kind that exists is the one a save first writes into.
  for (const std::string& folder : {m_objects, m_manifests}) {
    std::error_code ec;
    const std::string existing = fs::is_directory(folder, ec) ? folder : fs::is_directory(m_root, ec) ? m_root : m_sim;
    ProbeFolderWritable(existing + kSep);
  }
}

// Later than every manifest there, even one made within the same microsecond or before
// the clock was set back, so the newest is always last by name.
std::string BackupStore::NewId(const StoreIndex* index) const {
  auto t = std::chrono::floor<microseconds>(std::chrono::system_clock::now());
  std::vector<std::string> names;
  if (index) {
    for (const auto& b : index->backups) names.push_back(b.id);
    for (const auto& damaged : index->unreadable) names.push_back(damaged.id);
  } else {
    names = NamesIn(m_manifests);
  }
  for (const auto& name : names)
    if (const auto taken = TimeOfId(name); taken && *taken >= t) t = *taken + microseconds{1};
  return IdOf(t);
}

BackupInfo BackupStore::Save(const std::vector<std::string>& relative_paths, const BackupMeta& meta) {
  BackupInfo info;
  info.mod = meta.mod;
  info.car = meta.car;
  info.mod_label = OneLine(meta.mod_label);
  info.car_label = OneLine(meta.car_label);
  info.variant = OneLine(meta.variant);

  // The objects this save wrote, taken away again if the manifest cannot follow: they
  // would only take space.
  std::vector<std::string> written;
  const std::string mark = m_root + kSep + kTempPrefix + kSavingMark;
  bool made_mark = false;
  try {
    RefuseLinks();
    std::vector<std::string> paths;
    for (const auto& relative : relative_paths) {
      std::string path = BackupRelativePath(relative);
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
    MakeFolders(m_objects, "the backup folder");
    if (!EntryExists(mark)) {
      std::ofstream{mark, std::ios::binary};
      made_mark = EntryExists(mark);
    }
    // What the car's latest backup holds of each file: a file that is still those bytes
    // (the common case: installed, then installed again) is compared with that copy
    // instead of being hashed, which costs a third as much. Should that copy be damaged
    // in a way that matches the file, the restore's check of every copy against its
    // name still refuses it.
    // Only the car's own manifests are read, found through the index. The files whose
    // bytes they hold tell whether this backup is the car's first of some file; one that
    // cannot be read counts for nothing, so in doubt a backup is kept as a first.
    std::map<std::string, BackupEntry> latest;
    std::set<std::string> held;
    bool newest = true;
    std::optional<StoreIndex> index;
    try {
      index = Index();
      for (const auto& b : index->backups) {
        if (b.mod != meta.mod || b.car != meta.car) continue;
        std::optional<BackupInfo> backup;
        try {
          backup = ParseManifest(ReadExactFile(m_manifests + kSep + b.id), b.id);
        } catch (const Failure&) {
        }
        if (!backup) continue;
        if (newest)
          for (const auto& file : backup->files) latest[file.relative] = file;
        newest = false;
        for (const auto& file : backup->files)
          if (file.present) held.insert(LowerCase(file.relative));
      }
    } catch (const Failure&) {
    }
    for (const auto& relative : paths) {
      const std::string path = SimPath(relative);
      BackupEntry entry{relative, false, 0, {}};
      if (!NoFileThere(path)) {
        // Recorded as it is spelled on disk, so that a file the operation deletes comes
        // back under its own name ("OSTARA65.EXE"), not the catalog's.
        const std::string root = SpelledOnDisk(m_sim) + kSep;
        if (path.starts_with(root)) {
          entry.relative = path.substr(root.size());
          std::replace(entry.relative.begin(), entry.relative.end(), '\\', '/');
        }
        const auto bits = ReadWriteBits(path);
        if (!bits) throw Failure("\"" + path + "\" is not a file, so it cannot be backed up");
        const uint64_t size = OpenableFileSize(path);
        entry.present = true;
        entry.size = size;
        std::error_code mode_ec;
        const fs::perms perms = fs::status(path, mode_ec).permissions() & fs::perms::all;
        if (!mode_ec) entry.mode = static_cast<int>(perms);
        const auto before = latest.find(entry.relative);
        const bool as_before = before != latest.end() && before->second.present && before->second.size == size &&
                               IsSha256Hex(before->second.sha256) && SameBytes(path, ObjectPath(before->second.sha256));
        entry.sha256 = as_before ? before->second.sha256 : Sha256FileHex(path);
        const std::string object = ObjectPath(entry.sha256);
        // A stored copy is used again only when its bytes are still right; a damaged
        // one is replaced by the good bytes at hand.
        // The copy is opened at its own path: resolving it would list every object.
        const bool stored = as_before || SameBytes(path, object);
        if (!stored && std::find(written.begin(), written.end(), object) == written.end()) {
          // Stored no more readable than the file: a 0600 options file stays private.
          CopyFileAtomically(path, object, static_cast<int>(*bits));
          written.push_back(object);
          info.bytes_stored += size;
          std::error_code ec;
          if (fs::file_size(object, ec) != size || ec) throw Failure("\"" + path + "\" changed while it was backed up");
        } else if (const auto object_bits = ReadWriteBits(object);
                   object_bits && (*object_bits & ~*bits) != fs::perms::none) {
          std::error_code ec;
          fs::permissions(object, *object_bits & *bits, fs::perm_options::replace, ec);
          if (ec) throw Failure("Could not narrow the permissions of \"" + object + "\": " + ec.message());
        }
      }
      if (entry.present && !held.count(LowerCase(entry.relative))) info.first = true;
      info.files.push_back(std::move(entry));
    }
    MakeFolders(m_manifests, "the backup folder");
    info.id = NewId(index ? &*index : nullptr);
    const auto when = TimeOfId(info.id);
    info.time = LocalTimeText(*when);
    const std::string manifest = FormatManifest(info);
    WriteFileAtomically(m_manifests + kSep + info.id, manifest);
    // Read back: a backup that cannot be found again is no backup.
    const auto again = ParseManifest(ReadExactFile(m_manifests + kSep + info.id), info.id);
    if (!again || FormatManifest(*again) != manifest) throw Failure("its manifest does not read back as written");
    for (const auto& file : again->files) {
      std::error_code ec;
      if (file.present && (fs::file_size(ObjectPath(file.sha256), ec) != file.size || ec))
        throw Failure("the stored copy of \"" + file.relative + "\" is not there after it was written");
    }
  } catch (const Failure& failure) {
    std::error_code ec;
    if (!info.id.empty()) fs::remove(m_manifests + kSep + info.id, ec);
    for (const auto& object : written) fs::remove(object, ec);
    if (made_mark) fs::remove(mark, ec);
    throw Failure(std::string("The backup could not be made: ") + failure.what());
  }
  std::error_code ec;
  if (made_mark) fs::remove(mark, ec);
  return info;
}

StoreListing BackupStore::Scan() const {
  RefuseLinks();
  std::vector<std::string> ids;
  for (auto& name : NamesIn(m_manifests))
    if (TimeOfId(name)) ids.push_back(std::move(name));
  std::sort(ids.rbegin(), ids.rend());
  StoreListing listing;
  for (const auto& id : ids) {
    const std::string path = m_manifests + kSep + id;
    if (IsLink(path)) {
      listing.unreadable.push_back({id, std::nullopt, std::nullopt, kManifestIsALink});
      continue;
    }
    std::string text;
    try {
      text = ReadFileBytes(path);
    } catch (const Failure& failure) {
      if (NoFileThere(path)) continue;  // removed meanwhile
      listing.unreadable.push_back({id, std::nullopt, std::nullopt, failure.what()});
      continue;
    }
    if (auto info = ParseManifest(text, id)) {
      listing.backups.push_back(std::move(*info));
    } else {
      UnreadableManifest damaged{id, std::nullopt, std::nullopt, "its manifest is incomplete or damaged"};
      CarOfDamaged(text, damaged);
      listing.unreadable.push_back(std::move(damaged));
    }
  }
  return listing;
}

std::vector<BackupInfo> BackupStore::List() const { return Scan().backups; }

std::vector<BackupInfo> BackupStore::List(int mod, int car) const {
  std::vector<BackupInfo> backups = List();
  std::erase_if(backups, [&](const BackupInfo& info) { return info.mod != mod || info.car != car; });
  return backups;
}

BackupInfo BackupStore::Latest(int mod, int car) const {
  const StoreListing listing = Scan();
  const BackupInfo* latest = nullptr;
  for (const auto& info : listing.backups)
    if (info.mod == mod && info.car == car) {
      latest = &info;
      break;
    }
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  for (const auto& damaged : listing.unreadable) {
    if (latest && damaged.id < latest->id) break;
    const bool maybe_this_car = (!damaged.mod || *damaged.mod == mod) && (!damaged.car || *damaged.car == car);
    if (maybe_this_car)
      throw Failure("The backup " + damaged.id + ", which may be the latest of " + where + ", cannot be read (" +
                    damaged.why + "). Name the backup to restore with --backup ID (vornak backups lists them)");
  }
  if (!latest) throw Failure("There is no backup of " + where);
  return *latest;
}

BackupInfo BackupStore::Find(const std::string& id) const {
  const auto none = [&](const std::string& why) -> BackupInfo {
    throw Failure("There is no backup \"" + id + "\" in \"" + m_root + "\": " + why);
  };
  if (!TimeOfId(id)) none("a backup's name is its time, like 20240501T120307.123456Z");
  RefuseLinks();
  const std::string path = m_manifests + kSep + id;
  if (IsLink(path)) none(kManifestIsALink);
  if (NoFileThere(path)) none("no such manifest");
  auto info = ParseManifest(ReadFileBytes(path), id);
  if (!info) none("its manifest is incomplete or damaged");
  return *info;
}

std::vector<std::string> BackupStore::Targets(const BackupInfo& info) const {
  const std::string root = SpelledOnDisk(m_sim) + kSep;
  std::vector<std::string> targets;
  std::map<std::string, std::string> seen;  // the file, compared as the system names it -> its entry
  for (const auto& file : info.files) {
    std::string path = SimPath(file.relative);
    if (!path.starts_with(root))
      throw Failure("Cannot tell where \"" + file.relative + "\" is in the simulator folder \"" + m_sim + "\"");
    // A folder link would have the restore write or delete wherever it points, outside
    // the simulator folder as well; the file itself, when a link, is replaced, not followed.
    for (size_t cut = path.find_first_of("/\\", root.size()); cut != std::string::npos;
         cut = path.find_first_of("/\\", cut + 1)) {
      const std::string folder = path.substr(0, cut);
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(folder, ec);
      if (status.type() == fs::file_type::not_found) break;  // created by the restore, as a folder
      if (fs::is_symlink(status))
        throw Failure("The backup's file \"" + file.relative + "\" lies behind the link \"" + folder +
                      "\", which a restore does not follow");
    }
    // Named twice, a file would be written twice and the first write reported as lost.
    std::string key = path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '\\' ? '/' : c; });
    if (const auto [at, fresh] = seen.try_emplace(key, file.relative); !fresh)
      throw Failure("The backup names one file twice, as \"" + at->second + "\" and as \"" + file.relative + "\"");
    targets.push_back(std::move(path));
  }
  return targets;
}

// Each stored copy against its size and SHA-256, streamed. Throws BackupDamaged naming
// every file whose copy is missing or wrong.
void BackupStore::Verify(const BackupInfo& info) const {
  RefuseLinks();
  std::vector<std::string> damaged;
  std::string reasons;
  for (const auto& file : info.files) {
    if (!file.present) continue;
    std::string why;
    const std::string object = ObjectPath(file.sha256);
    if (!IsSha256Hex(file.sha256)) {
      why = "its SHA-256 is not one";
    } else if (IsLink(object)) {
      // Whatever it points to would be written into the simulator folder.
      why = "its stored copy is a link, which a restore does not follow";
    } else if (NoFileThere(object)) {
      why = "its stored copy is missing";
    } else {
      try {
        const uint64_t size = OpenableFileSize(object);
        if (size != file.size)
          why = "its stored copy has " + std::to_string(size) + " bytes, not " + std::to_string(file.size);
        else if (Sha256FileHex(object) != file.sha256)
          why = "its stored copy's bytes are not the ones saved (SHA-256 differs)";
      } catch (const Failure& failure) {
        why = std::string("its stored copy cannot be read: ") + failure.what();
      }
    }
    if (why.empty()) continue;
    damaged.push_back(file.relative);
    reasons += "\n  " + file.relative + ": " + why;
  }
  if (!damaged.empty()) throw BackupDamaged("The backup " + info.id + " is damaged:" + reasons, damaged);
}

void BackupStore::Restore(const BackupInfo& info) const {
  // Everything that can be checked is, before the first change: the paths, and every
  // stored copy, which is then what is written.
  const std::vector<std::string> targets = Targets(info);
  try {
    Verify(info);
  } catch (const BackupDamaged& damaged) {
    throw BackupDamaged(std::string(damaged.what()) + "\nNothing was restored.", damaged.Files());
  }

  std::vector<std::string> done;
  for (size_t i = 0; i < info.files.size(); ++i) {
    const BackupEntry& file = info.files[i];
    try {
      if (file.present) {
        MakeFolders(fs::path(targets[i]).parent_path().string(), "the folder");
        // The mode it had, whatever the file's mode is today.
        CopyFileAtomically(ObjectPath(file.sha256), targets[i], file.mode);
      } else if (EntryExists(targets[i])) {
        DeleteFile(targets[i]);
      }
    } catch (const Failure& failure) {
      std::vector<std::string> left;
      for (size_t j = i; j < info.files.size(); ++j) left.push_back(info.files[j].relative);
      throw Failure("Could not restore " + file.relative + ": " + failure.what() + "\nRestored: " + JoinNames(done) +
                    "\nNot restored: " + JoinNames(left));
    }
    done.push_back(file.relative);
  }
  // A file is reported as restored only when it reads back as the backup holds it.
  std::vector<std::string> wrong;
  for (size_t i = 0; i < info.files.size(); ++i) {
    const BackupEntry& file = info.files[i];
    const bool right = file.present ? SameBytes(targets[i], ObjectPath(file.sha256)) && ModeAsRecorded(targets[i], file)
                                    : !EntryExists(targets[i]);
    if (!right) wrong.push_back(file.relative);
  }
  if (!wrong.empty())
    throw Failure("After the restore these files are not as the backup holds them: " + JoinNames(wrong));
}

std::vector<std::string> BackupStore::FilesDifferingFromToday(const BackupInfo& info) const {
  std::vector<std::string> differing;
  for (const auto& file : info.files) {
    bool differs = true;
    try {
      const std::string path = SimPath(file.relative);
      if (NoFileThere(path)) {
        differs = file.present;
      } else if (file.present && !IsLink(path)) {  // a link is replaced by the file
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        if (!ec && size == file.size) differs = Sha256FileHex(path) != file.sha256 || !ModeAsRecorded(path, file);
      }
    } catch (const Failure&) {
      differs = true;
    }
    if (differs) differing.push_back(file.relative);
  }
  return differing;
}

namespace {

// The index this process last read or wrote, so that a save and the prune after it read
// the file once. No more to be believed than the file: each entry is checked against its
// manifest's stamp all the same.
struct KeptIndex {
  std::mutex guard;
  std::string root;
  std::map<std::string, IndexedBackup> entries;
};

KeptIndex& Kept() {
  static KeptIndex kept;
  return kept;
}

void Keep(const std::string& root, const StoreIndex& index) {
  std::map<std::string, IndexedBackup> entries;
  for (const auto& b : index.backups)
    if (b.stamp.regular) entries.emplace(b.id, b);
  KeptIndex& kept = Kept();
  const std::lock_guard<std::mutex> lock(kept.guard);
  kept.root = root;
  kept.entries = std::move(entries);
}

}  // namespace

StoreIndex BackupStore::Index() const {
  RefuseLinks();
  std::map<std::string, IndexedBackup> cached;
  bool kept_here = false;
  {
    KeptIndex& kept = Kept();
    const std::lock_guard<std::mutex> lock(kept.guard);
    if (kept.root == m_root) {
      cached = kept.entries;
      kept_here = true;
    }
  }
  const std::string index_path = m_root + kSep + kIndexName;
  try {
    if (!kept_here && EntryExists(index_path)) cached = ParseIndex(ReadExactFile(index_path));
  } catch (const Failure&) {
    // No index: every manifest is read.
  }
  std::vector<EntryStamp> stamps;
  try {
    stamps = StampsIn(m_manifests);
  } catch (const Failure& failure) {
    throw Failure("Could not list the backup folder \"" + m_manifests + "\": " + failure.what());
  }
  std::erase_if(stamps, [](const EntryStamp& stamp) { return !TimeOfId(stamp.name); });
  std::sort(stamps.begin(), stamps.end(), [](const EntryStamp& a, const EntryStamp& b) { return a.name > b.name; });
  StoreIndex index;
  for (const auto& stamp : stamps) {
    // A manifest's file is written once, under a name of its own; one that is not as it
    // was when the index was made is read again.
    if (const auto at = cached.find(stamp.name); at != cached.end()) {
      const bool same = at->second.stamp.SameAs(stamp);
      if (same) index.backups.push_back(std::move(at->second));
      cached.erase(at);
      if (same) continue;
    }
    index.stale = true;
    const std::string path = m_manifests + kSep + stamp.name;
    std::string text;
    try {
      text = ReadExactFile(path);
    } catch (const Failure& failure) {
      if (!EntryExists(path)) continue;  // removed meanwhile
      index.unreadable.push_back({stamp.name, std::nullopt, std::nullopt, failure.what()});
      continue;
    }
    if (const auto info = ParseManifest(text, stamp.name)) {
      index.backups.push_back(Indexed(*info, stamp));
    } else {
      UnreadableManifest damaged{stamp.name, std::nullopt, std::nullopt, "its manifest is incomplete or damaged"};
      CarOfDamaged(text, damaged);
      index.unreadable.push_back(std::move(damaged));
    }
  }
  if (!cached.empty()) index.stale = true;  // manifests removed since
  Keep(m_root, index);
  return index;
}

// The index only saves reading: one that is lost, cut short or damaged is made again
// from the manifests, so it is written without a flush, and a failure is no failure.
void BackupStore::WriteIndex(const StoreIndex& index) const {
  if (!index.stale) return;
  Keep(m_root, index);
  const std::string path = m_root + kSep + kIndexName;
  const std::string temp = m_root + kSep + kTempPrefix + kIndexName;
  std::error_code ec;
  try {
    const std::string text = FormatIndex(index);
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out.flush()) throw Failure("not written");
    }
    fs::rename(temp, path, ec);
    if (ec) {
      fs::remove(path, ec);
      fs::rename(temp, path, ec);
    }
  } catch (const std::exception&) {
  }
  fs::remove(temp, ec);
}

PruneResult BackupStore::RemoveUnusedObjects(const StoreIndex& index, const std::vector<std::string>* candidates) {
  PruneResult result;
  if (!index.unreadable.empty()) {
    result.held_back = "No stored copy was removed: the backup " + index.unreadable.front().id + " cannot be read (" +
                       index.unreadable.front().why + "), and it may need any of them.";
    return result;
  }
  std::vector<std::string> names = candidates ? *candidates : NamesIn(m_objects);
  std::erase_if(names, [](const std::string& name) { return !IsSha256Hex(name); });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The keys of the objects looked at, and which of them a manifest uses: one pass over
  // every manifest's objects, with no sort of them all.
  std::vector<uint64_t> keys;
  for (const auto& name : names) keys.push_back(ObjectKey(name));
  std::vector<uint64_t> sorted_keys = keys;
  std::sort(sorted_keys.begin(), sorted_keys.end());
  std::vector<bool> key_used(sorted_keys.size(), false);
  for (const auto& b : index.backups)
    for (const uint64_t key : b.objects)
      if (const auto at = std::lower_bound(sorted_keys.begin(), sorted_keys.end(), key);
          at != sorted_keys.end() && *at == key)
        key_used[static_cast<size_t>(at - sorted_keys.begin())] = true;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const auto at = std::lower_bound(sorted_keys.begin(), sorted_keys.end(), keys[i]);
    if (key_used[static_cast<size_t>(at - sorted_keys.begin())]) continue;
    const std::string object = m_objects + kSep + name;
    if (!EntryExists(object)) continue;
    std::error_code ec;
    const uintmax_t size = fs::file_size(object, ec);
    RemoveExactFile(object);
    ++result.objects;
    if (!ec) result.bytes += size;
  }
  return result;
}

PruneResult BackupStore::Prune(int mod, int car, int keep, const std::vector<std::string>& also_keep) {
  if (keep < 0) throw Failure("Cannot keep " + std::to_string(keep) + " backups of a car");
  StoreIndex index = Index();
  int seen = 0, removed = 0;
  // The objects only the removed manifests may have used: those are the ones to look at.
  std::vector<std::string> candidates;
  bool every_object = false;
  // Manifests go first: a stop in between leaves objects no one uses, never a manifest
  // whose objects are gone.
  std::erase_if(index.backups, [&](const IndexedBackup& b) {
    if (b.mod != mod || b.car != car || ++seen <= keep || b.first ||
        std::find(also_keep.begin(), also_keep.end(), b.id) != also_keep.end())
      return false;
    AddObjectsOf(b.id, candidates, every_object);
    RemoveExactFile(m_manifests + kSep + b.id);
    ++removed;
    index.stale = true;
    return true;
  });
  PruneResult result = RemoveUnusedObjects(index, every_object ? nullptr : &candidates);
  result.manifests = removed;
  WriteIndex(index);
  return result;
}

void BackupStore::Discard(const BackupInfo& info) {
  if (!info.id.empty()) RemoveExactFile(m_manifests + kSep + info.id);
  std::vector<std::string> candidates;
  for (const auto& file : info.files)
    if (file.present) candidates.push_back(file.sha256);
  const StoreIndex index = Index();
  (void)RemoveUnusedObjects(index, &candidates);
  WriteIndex(index);
}

// The objects the manifest `id` names, before it is removed; `every_object` when it cannot
// be read now: then any object may have been its.
void BackupStore::AddObjectsOf(const std::string& id, std::vector<std::string>& objects, bool& every_object) const {
  std::optional<BackupInfo> info;
  try {
    info = ParseManifest(ReadExactFile(m_manifests + kSep + id), id);
  } catch (const Failure&) {
  }
  if (!info) {
    every_object = true;
    return;
  }
  for (const auto& file : info->files)
    if (file.present) objects.push_back(file.sha256);
}

PruneResult BackupStore::Remove(const std::string& id) {
  if (!TimeOfId(id))
    throw Failure("There is no backup \"" + id + "\": a backup's name is its time, like 20240501T120307.123456Z");
  RefuseLinks();
  const std::string path = m_manifests + kSep + id;
  if (!EntryExists(path)) throw Failure("There is no backup \"" + id + "\" in \"" + m_root + "\"");
  std::vector<std::string> candidates;
  bool every_object = false;
  AddObjectsOf(id, candidates, every_object);
  if (IsFolderEntry(path)) throw Failure("The backup \"" + id + "\" is a folder; remove it by hand");
  RemoveExactFile(path);
  const StoreIndex index = Index();
  PruneResult result = RemoveUnusedObjects(index, every_object ? nullptr : &candidates);
  result.manifests = 1;
  WriteIndex(index);
  return result;
}

int BackupStore::CleanUp() {
  RefuseLinks();
  const std::string mark = m_root + kSep + kTempPrefix + kSavingMark;
  std::error_code ec;
  const bool stopped_save = fs::is_regular_file(fs::symlink_status(mark, ec));
  // Temporary files are looked for everywhere: a probe of the folder may be stopped too.
  int removed = RemoveLeftoverTemporaries(m_objects) + RemoveLeftoverTemporaries(m_manifests);
  bool done = true;
  if (stopped_save) {
    // The objects it stored before it was stopped, which no manifest names. While a
    // manifest cannot be read none is removed, and the mark stays for the next time.
    try {
      const StoreIndex index = Index();
      done = RemoveUnusedObjects(index, nullptr).held_back.empty();
      WriteIndex(index);
    } catch (const Failure&) {
      done = false;
    }
  }
  removed += RemoveLeftoverTemporaries(m_root);
  if (stopped_save) {
    --removed;  // the mark itself
    if (!done && !EntryExists(mark)) std::ofstream{mark, std::ios::binary};
  }
  return removed;
}

}  // namespace vornak
