#include "platform/case_paths.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vornak {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

#ifndef _WIN32
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A folder's names as last listed, and the folder's identity and change times then.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  std::vector<std::string> names;
};

// Resolving one car's paths lists the same few folders again and again (an install lists
// hundreds), so a listing is kept and reused while the folder is the same one with the same
// change times. The system stamps a change with a clock that ticks every few milliseconds,
// so a listing is kept only when the folder last changed well before it was taken: any
// change after it then moves the folder's times.
constexpr long kSettledNs = 50'000'000;

bool SettledBefore(const timespec& changed, const timespec& now) {
  const long long delta =
      (static_cast<long long>(now.tv_sec) - changed.tv_sec) * 1'000'000'000LL + (now.tv_nsec - changed.tv_nsec);
  return delta > kSettledNs;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  static std::mutex guard;
  static std::unordered_map<std::string, Listing> kept;
  struct stat info {};
  const bool known = ::stat(folder.c_str(), &info) == 0;
  if (known) {
    const std::lock_guard<std::mutex> lock(guard);
    const auto at = kept.find(folder);
    if (at != kept.end() && at->second.device == info.st_dev && at->second.inode == info.st_ino &&
        Same(at->second.modified, info.st_mtim) && Same(at->second.changed, info.st_ctim))
      return at->second.names;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  Listing listing;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") listing.names.push_back(name);
  }
  ::closedir(dir);
  if (known && SettledBefore(info.st_mtim, now) && SettledBefore(info.st_ctim, now)) {
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.modified = info.st_mtim;
    listing.changed = info.st_ctim;
    const std::lock_guard<std::mutex> lock(guard);
    if (kept.size() >= 4096) kept.clear();  // a long run over many folders keeps the recent ones
    kept[folder] = listing;
  }
  return listing.names;
}

// Entries of `folder` equal to `name` ignoring case, in a stable order for messages.
std::vector<std::string> CaseMatches(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  for (const std::string& candidate : FolderNames(folder.empty() ? "." : folder))
    if (EqualIgnoringAsciiCase(candidate, name)) matches.push_back(candidate);
  std::sort(matches.begin(), matches.end());
  return matches;
}
#endif

}  // namespace

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

CasePath ResolveCase(const std::string& path) {
#ifdef _WIN32
  return {path, true, {}};
#else
  CasePath out;
  bool missing = false;
  size_t start = 0;
  // The folder resolved so far, as the next component's parent ("" for a relative path).
  std::string& resolved = out.path;
  if (path.starts_with('/')) resolved.push_back('/');
  for (;;) {
    const size_t cut = path.find('/', start);
    const std::string component = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    const bool last = cut == std::string::npos;
    // "a//b" is "a/b" to the system; resolving it the same way keeps every operation
    // on one spelling of the path.
    if (component.empty()) {
      if (last) break;
      start = cut + 1;
      continue;
    }
    if (!resolved.empty() && !resolved.ends_with('/')) resolved += '/';
    if (component == "." || component == ".." || missing) {
      resolved += component;
    } else {
      const std::string parent = resolved;
      // Listed even when the exact name exists: under Wine either of two names that
      // differ only in case may be the one the simulator opens.
      const std::vector<std::string> matches = CaseMatches(parent, component);
      const bool exact = Exists(parent + component);
      if (matches.size() > 1) {
        missing = true;
        resolved += component;
        out.ambiguity = "\"" + parent + component + "\" matches several names that differ only in case:";
        for (const auto& m : matches) out.ambiguity += " \"" + m + "\"";
      } else if (exact) {
        resolved += component;
      } else if (matches.size() == 1) {
        resolved += matches[0];
      } else {
        missing = true;
        resolved += component;
      }
    }
    if (last) break;
    start = cut + 1;
  }
  // A folder asked for with its separator keeps it.
  if (path.size() > 1 && path.ends_with('/') && !resolved.ends_with('/')) resolved += '/';
  out.exists = !missing && Exists(resolved.empty() ? "." : resolved);
  return out;
#endif
}

}  // namespace vornak
