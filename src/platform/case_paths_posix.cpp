#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/platform_detail.h"

namespace vornak::platform_detail {
namespace {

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

}  // namespace

bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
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

}  // namespace vornak::platform_detail

namespace vornak {
size_t PathRootLength(const std::string& path) { return path.starts_with('/') ? 1 : 0; }
}  // namespace vornak
