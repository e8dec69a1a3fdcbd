#include "loader/backup_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/file_system.h"
#include "platform/sha256.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::sys_time;

constexpr std::string_view kManifestHeader = "vornak backup manifest 1";
constexpr std::string_view kCompleteKey = "complete\t";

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
         TwoDigits(unsigned(date.day())) + "T" + TwoDigits(clock.hours().count()) +
         TwoDigits(clock.minutes().count()) + TwoDigits(static_cast<unsigned>(clock.seconds().count())) + "." +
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
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return {};
  std::string iso = text;
  // strftime's %z is +0200; ISO 8601's extended form, as in the date, is +02:00.
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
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

// Labels come from the catalog; a tab or line break would end their field early.
std::string OneLine(const std::string& text) {
  std::string line = text;
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return line;
}

// ---- files ---------------------------------------------------------------------------

// No file there: nothing at all, or a link to nothing (which a restore then removes).
bool Absent(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return status.type() == fs::file_type::not_found;
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// True when the file at `path` holds exactly `bytes`; false when it differs, is missing
// or cannot be read.
bool HoldsBytes(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  if (!EntryExists(path) || fs::file_size(path, ec) != bytes.size() || ec) return false;
  size_t at = 0;
  bool same = true;
  try {
    ReadFileChunks(path, [&](std::string_view chunk) {
      same = same && at + chunk.size() <= bytes.size() && bytes.compare(at, chunk.size(), chunk) == 0;
      at += chunk.size();
    });
  } catch (const Failure&) {
    return false;
  }
  return same && at == bytes.size();
}

void MakeFolders(const std::string& folder, const std::string& what) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Failure("Could not create " + what + " \"" + folder + "\": " + ec.message());
  if (!fs::is_directory(folder, ec)) throw Failure("Could not create " + what + " \"" + folder + "\": not a folder");
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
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
  for (const auto& file : info.files) {
    if (file.present)
      text += "file\t" + std::to_string(file.size) + "\t" + file.sha256 + "\t" + file.relative + "\n";
    else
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
  if (!closing.starts_with(kCompleteKey) || closing.substr(kCompleteKey.size()) != Sha256Hex(body))
    return std::nullopt;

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
    } else if (key == "file") {
      const auto fields = SplitTabs(rest, 3);
      BackupEntry entry;
      entry.present = true;
      if (fields.size() != 3 || !ParseNumber(fields[0], entry.size) || !IsSha256Hex(fields[1])) return std::nullopt;
      entry.sha256 = fields[1];
      entry.relative = fields[2];
      info.files.push_back(std::move(entry));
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
  std::vector<std::string> parts;
  for (size_t start = 0; start <= normal.size();) {
    const size_t slash = std::min(normal.find('/', start), normal.size());
    parts.push_back(normal.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.front().find(':') != std::string::npos) refuse("the path names a drive");
  for (const auto& part : parts)
    if (part.empty() || part == "." || part == "..") refuse("the path does not stay inside the simulator folder");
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

std::string BackupStore::SimPath(const std::string& relative) const {
  std::string native = relative;
  std::replace(native.begin(), native.end(), '/', kSep[0]);
  return m_sim + kSep + native;
}

std::string BackupStore::ObjectPath(const std::string& sha256) const { return m_objects + kSep + sha256; }

// Later than every manifest there, even one made within the same microsecond or before
// the clock was set back, so the newest is always last by name.
std::string BackupStore::NewId() const {
  auto t = std::chrono::floor<microseconds>(std::chrono::system_clock::now());
  for (const auto& name : NamesIn(m_manifests))
    if (const auto taken = TimeOfId(name); taken && *taken >= t) t = *taken + microseconds{1};
  return IdOf(t);
}

BackupInfo BackupStore::Save(const std::vector<std::string>& relative_paths, const BackupMeta& meta) {
  std::vector<std::string> paths;
  for (const auto& relative : relative_paths) {
    std::string path = BackupRelativePath(relative);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  }

  BackupInfo info;
  info.mod = meta.mod;
  info.car = meta.car;
  info.mod_label = OneLine(meta.mod_label);
  info.car_label = OneLine(meta.car_label);
  info.variant = OneLine(meta.variant);

  // The objects this save wrote, taken away again if the manifest cannot follow: they
  // would only take space.
  std::vector<std::string> written;
  try {
    MakeFolders(m_objects, "the backup folder");
    // What the car's latest backup holds of each file: a file that is still those bytes
    // (the common case: installed, then installed again) is compared with that copy
    // instead of being hashed, which costs a third as much. Should that copy be damaged
    // in a way that matches the file, the restore's check of every copy against its
    // name still refuses it.
    std::map<std::string, BackupEntry> latest;
    try {
      const auto backups = List(meta.mod, meta.car);
      if (!backups.empty())
        for (const auto& file : backups.front().files) latest[file.relative] = file;
    } catch (const Failure&) {
    }
    for (const auto& relative : paths) {
      const std::string path = SimPath(relative);
      BackupEntry entry{relative, false, 0, {}};
      if (!Absent(path)) {
        const std::string bytes = ReadFileBytes(path);
        entry.present = true;
        entry.size = bytes.size();
        const auto before = latest.find(relative);
        const bool as_before = before != latest.end() && before->second.present &&
                               before->second.size == bytes.size() &&
                               HoldsBytes(ObjectPath(before->second.sha256), bytes);
        entry.sha256 = as_before ? before->second.sha256 : Sha256Hex(bytes);
        const std::string object = ObjectPath(entry.sha256);
        // A stored copy is used again only when its bytes are still right; a damaged
        // one is replaced by the good bytes at hand. Comparing with those bytes proves
        // as much as hashing the copy again, at a fraction of the cost.
        const bool stored = as_before || HoldsBytes(object, bytes);
        if (!stored && std::find(written.begin(), written.end(), object) == written.end()) {
          WriteFileAtomically(object, bytes);
          written.push_back(object);
          info.bytes_stored += entry.size;
        }
      }
      info.files.push_back(std::move(entry));
    }
    MakeFolders(m_manifests, "the backup folder");
    info.id = NewId();
    const auto when = TimeOfId(info.id);
    info.time = LocalTimeText(*when);
    WriteFileAtomically(m_manifests + kSep + info.id, FormatManifest(info));
  } catch (const Failure& failure) {
    for (const auto& object : written) {
      std::error_code ec;
      fs::remove(object, ec);
    }
    throw Failure(std::string("The backup could not be made: ") + failure.what());
  }
  return info;
}

std::vector<BackupInfo> BackupStore::List() const {
  std::vector<std::string> ids;
  for (auto& name : NamesIn(m_manifests))
    if (TimeOfId(name)) ids.push_back(std::move(name));
  std::sort(ids.rbegin(), ids.rend());
  std::vector<BackupInfo> backups;
  for (const auto& id : ids) {
    std::string text;
    try {
      text = ReadFileBytes(m_manifests + kSep + id);
    } catch (const Failure&) {
      continue;  // removed meanwhile, or unreadable: no backup to offer
    }
    if (auto info = ParseManifest(text, id)) backups.push_back(std::move(*info));
  }
  return backups;
}

std::vector<BackupInfo> BackupStore::List(int mod, int car) const {
  std::vector<BackupInfo> backups = List();
  std::erase_if(backups, [&](const BackupInfo& info) { return info.mod != mod || info.car != car; });
  return backups;
}

BackupInfo BackupStore::Find(const std::string& id) const {
  const auto none = [&](const std::string& why) -> BackupInfo {
    throw Failure("There is no backup \"" + id + "\" in \"" + m_root + "\": " + why);
  };
  if (!TimeOfId(id)) none("a backup's name is its time, like 20240501T120307.123456Z");
  const std::string path = m_manifests + kSep + id;
  if (Absent(path)) none("no such manifest");
  auto info = ParseManifest(ReadFileBytes(path), id);
  if (!info) none("its manifest is incomplete or damaged");
  return *info;
}

// The stored bytes of each file of `info` ("" for an absent one), each checked against
// its size and SHA-256; with `keep` false they are checked and dropped. Throws
// BackupDamaged naming every file whose copy is missing or wrong.
std::vector<std::string> BackupStore::LoadStored(const BackupInfo& info, bool keep) const {
  std::vector<std::string> contents;
  std::vector<std::string> damaged;
  std::string reasons;
  for (const auto& file : info.files) {
    contents.emplace_back();
    if (!file.present) continue;
    std::string why;
    const std::string object = ObjectPath(file.sha256);
    if (!IsSha256Hex(file.sha256)) {
      why = "its SHA-256 is not one";
    } else if (Absent(object)) {
      why = "its stored copy is missing";
    } else {
      try {
        std::string bytes = ReadFileBytes(object);
        if (bytes.size() != file.size)
          why = "its stored copy has " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(file.size);
        else if (Sha256Hex(bytes) != file.sha256)
          why = "its stored copy's bytes are not the ones saved (SHA-256 differs)";
        else if (keep)
          contents.back() = std::move(bytes);
      } catch (const Failure& failure) {
        why = std::string("its stored copy cannot be read: ") + failure.what();
      }
    }
    if (why.empty()) continue;
    damaged.push_back(file.relative);
    reasons += "\n  " + file.relative + ": " + why;
  }
  if (!damaged.empty())
    throw BackupDamaged("The backup " + info.id + " is damaged:" + reasons, damaged);
  return contents;
}

void BackupStore::Verify(const BackupInfo& info) const { (void)LoadStored(info, false); }

void BackupStore::Restore(const BackupInfo& info) const {
  // Everything that can be checked is, before the first change: the paths, and the
  // stored bytes, which are then the very bytes written.
  for (const auto& file : info.files) (void)BackupRelativePath(file.relative);
  std::vector<std::string> contents;
  try {
    contents = LoadStored(info, true);
  } catch (const BackupDamaged& damaged) {
    throw BackupDamaged(std::string(damaged.what()) + "\nNothing was restored.", damaged.Files());
  }

  std::vector<std::string> done;
  for (size_t i = 0; i < info.files.size(); ++i) {
    const BackupEntry& file = info.files[i];
    const std::string path = SimPath(file.relative);
    try {
      if (file.present) {
        MakeFolders(fs::path(path).parent_path().string(), "the folder");
        WriteFileAtomically(path, contents[i]);
      } else if (EntryExists(path)) {
        DeleteFile(path);
      }
    } catch (const Failure& failure) {
      std::vector<std::string> left;
      for (size_t j = i; j < info.files.size(); ++j) left.push_back(info.files[j].relative);
      throw Failure("Could not restore " + file.relative + ": " + failure.what() + "\nRestored: " + JoinNames(done) +
                    "\nNot restored: " + JoinNames(left));
    }
    done.push_back(file.relative);
  }
}

std::vector<std::string> BackupStore::FilesDifferingFromToday(const BackupInfo& info) const {
  std::vector<std::string> differing;
  for (const auto& file : info.files) {
    const std::string path = SimPath(file.relative);
    bool differs = true;
    if (Absent(path)) {
      differs = file.present;
    } else if (file.present) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(path, ec);
      if (!ec && size == file.size) {
        try {
          differs = Sha256FileHex(path) != file.sha256;
        } catch (const Failure&) {
          differs = true;
        }
      }
    }
    if (differs) differing.push_back(file.relative);
  }
  return differing;
}

PruneResult BackupStore::Prune(int keep) {
  if (keep < 0) throw Failure("Cannot keep " + std::to_string(keep) + " backups of a car");
  PruneResult result;
  std::map<std::pair<int, int>, int> seen;
  std::set<std::string> used;
  for (const auto& info : List()) {  // newest first
    if (++seen[{info.mod, info.car}] <= keep) {
      for (const auto& file : info.files)
        if (file.present) used.insert(file.sha256);
      continue;
    }
    DeleteFile(m_manifests + kSep + info.id);
    ++result.manifests;
  }
  // Manifests go first: a stop in between leaves objects no one uses, never a manifest
  // whose objects are gone.
  for (const auto& name : NamesIn(m_objects)) {
    if (!IsSha256Hex(name) || used.count(name)) continue;
    const std::string object = m_objects + kSep + name;
    std::error_code ec;
    const uintmax_t size = fs::file_size(object, ec);
    DeleteFile(object);
    ++result.objects;
    if (!ec) result.bytes += size;
  }
  return result;
}

int BackupStore::CleanUp() {
  return RemoveLeftoverTemporaries(m_root) + RemoveLeftoverTemporaries(m_objects) +
         RemoveLeftoverTemporaries(m_manifests);
}

}  // namespace vornak
