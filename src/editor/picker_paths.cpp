/*
 * Lists the .wav files and subfolders of a folder, and takes folder paths apart and joins them,
 * with the separators chosen at compile time for Windows or other systems. ListWavFiles trims the
 * folder, filters the entries by name and FileExists, then sorts them; FolderChain takes the root
 * from DriveOf and splits the rest. An error while walking a directory ends the listing and keeps
 * the names read so far. The functions share no state and need no call order.
 */
#include "editor/picker_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/file_system.h"

namespace vornak {
namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold for non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasWavExtension(const std::string& name) {
  // The size must exceed 4, so a file named just ".wav" does not count.
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".wav";
}

}  // namespace

std::vector<std::string> ListWavFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::string base = FolderWithoutSeparator(folder);
  if (base.empty()) return names;
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The same test as every other file use of the program: plain and not hidden.
    if (HasWavExtension(name) && FileExists(PathInFolder(base, name))) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // Names that differ only in case, such as "A.wav" and "a.wav", fall back to a plain
    // comparison, which gives them a fixed order.
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    const std::string name = it->path().filename().string();
    // Uses its own error code, so an entry that cannot be examined is skipped without ending the
    // loop.
    if (!name.empty() && name[0] != '.' && it->is_directory(kind_ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return names;
}

std::string FolderWithoutSeparator(const std::string& folder) {
  std::string out = folder;
  while (out.size() > 1 && IsSeparator(out.back())) out.pop_back();
#ifdef _WIN32
  // "C:\" was trimmed to "C:", which on Windows means the drive's current folder, so the root gets
  // its separator back.
  if (out.size() == 2 && out[1] == ':') out += '\\';
#endif
  return out;
}

std::string DriveOf(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return Lower(path.substr(0, 2));
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // Finds the separator after the server name, then the one after the share: "\\server\share\x"
    // gives "\\server\share".
    const auto share_end = path.find_first_of("\\/", path.find_first_of("\\/", 2) + 1);
    return path.substr(0, share_end);
  }
  return kSep;
#else
  (void)path;
  return kSep;
#endif
}

std::vector<std::string> FolderChain(const std::string& folder) {
  std::vector<std::string> chain;
  std::string part;
  std::size_t i = 0;
  const std::string drive = DriveOf(folder);
  if (folder.compare(0, drive.size(), drive) == 0) {
    chain.push_back(drive == kSep ? std::string(kSep) : drive + kSep);
    i = drive.size();
  }
  // Runs one step past the last character so that the final component is added too. Empty parts
  // are dropped, so a trailing or doubled separator adds nothing.
  for (; i <= folder.size(); ++i) {
    if (i == folder.size() || IsSeparator(folder[i])) {
      if (!part.empty()) chain.push_back(part);
      part.clear();
    } else {
      part += folder[i];
    }
  }
  return chain;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  // Without this, a separator would be put before the name and turn it into a path from the root.
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + kSep + name;
}

}  // namespace vornak
