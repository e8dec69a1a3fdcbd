#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform_detail.h"
#include "platform/windows_text.h"

namespace vornak {

size_t PathRootLength(const std::string& path) {
  size_t at = 0;
  // \\?\C:\... and \\?\UNC\server\share\...
  if (path.starts_with("\\\\?\\")) {
    at = 4;
    if (path.compare(at, 4, "UNC\\") == 0) {
      at += 4;
      goto share;
    }
  } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    at = 2;
    goto share;
  }
  if (path.size() >= at + 2 && path[at + 1] == ':') {
    at += 2;
    if (path.size() > at && IsPathSeparator(path[at])) ++at;
    return at;
  }
  return at == 0 && !path.empty() && IsPathSeparator(path[0]) ? 1 : at;
share:
  // The server and the share are the root, with the separator after them.
  for (int part = 0; part < 2; ++part) {
    while (at < path.size() && !IsPathSeparator(path[at])) ++at;
    if (at < path.size()) ++at;
  }
  return at;
}

namespace platform_detail {

bool EntryExists(const std::string& path) {
  return GetFileAttributesW(windows::WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Listed every time: Windows keeps no status change time that would tell a listing kept
// from a stale one.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder;
  if (!pattern.empty() && !IsPathSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileExW(windows::WidePath(pattern).c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = windows::Utf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

}  // namespace platform_detail
}  // namespace vornak
