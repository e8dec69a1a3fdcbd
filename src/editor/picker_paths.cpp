/*
 * Turns a folder path into the lists a file picker shows, and splits or joins paths as plain
 * strings. The two listing functions walk a directory through error codes, so a folder that cannot
 * be opened gives an empty list and a walk that fails midway gives the names read until then.
 * ListWavFiles strips trailing separators first and joins each name on again to test the file.
 * Where a root matters, PathRootLength decides how long it is.
 */
#include "editor/picker_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/file_system.h"

namespace vornak {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasWavExtension(const std::string& name) {
  // The name must be longer than the extension, so a file called just ".wav" does not count.
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".wav";
}

}  // namespace

std::vector<std::string> ListWavFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::string base = FolderWithoutSeparator(folder);
  if (base.empty()) return names;
  std::error_code ec;
  std::filesystem::directory_iterator it(FileSystemPath(base), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = PathText(it->path().filename());
    // The same test as every other file use of the program: plain and not hidden.
    if (HasWavExtension(name) && FileExists(PathInFolder(base, name))) names.push_back(name);
  }
  // Names that differ only in case fall back to their exact text, so the result does not depend on
  // the directory's order: "A.wav" comes before "a.wav".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(FileSystemPath(folder), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    const std::string name = PathText(it->path().filename());
    // A failed is_directory counts as no folder; its own error code keeps that failure from ending
    // the walk.
    if (!name.empty() && name[0] != '.' && it->is_directory(kind_ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return names;
}

std::string FolderWithoutSeparator(const std::string& folder) {
  std::string out = folder;
  // The root keeps its separator: "/" and "C:\\" are folders, "C:" is not the drive's root.
  const size_t keep = std::max<size_t>(PathRootLength(folder), 1);
  while (out.size() > keep && IsPathSeparator(out.back())) out.pop_back();
  return out;
}

std::string DriveOf(const std::string& path) {
  std::string root = path.substr(0, PathRootLength(path));
  while (root.size() > 1 && IsPathSeparator(root.back())) root.pop_back();
  // A drive as the drive list shows it ("c:"), or a server and share; Linux has one root.
  if (root.size() >= 2 && root[1] == ':') return Lower(root.substr(0, 2));
  if (root.size() > 1) return root;
  return kSep;
}

std::vector<std::string> FolderChain(const std::string& folder) {
  std::vector<std::string> chain;
  std::string part;
  std::size_t i = PathRootLength(folder);
  if (i > 0) {
    std::string root = folder.substr(0, i);
    if (!IsPathSeparator(root.back())) root += kSep;
    chain.push_back(root);
  }
  // Runs one step past the last character so the final component is added too. Doubled or trailing
  // separators leave `part` empty and add nothing: with a one-character root, "/a//b/" gives "/",
  // "a", "b".
  for (; i <= folder.size(); ++i) {
    if (i == folder.size() || IsPathSeparator(folder[i])) {
      if (!part.empty()) chain.push_back(part);
      part.clear();
    } else {
      part += folder[i];
    }
  }
  return chain;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  // A separator here would turn a bare name into a path from the root.
  if (folder.empty()) return name;
  return IsPathSeparator(folder.back()) ? folder + name : folder + kSep + name;
}

}  // namespace vornak
