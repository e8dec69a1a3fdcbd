#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "temp_dir.h"

namespace vornak::test {

// Every entry under `root`: files with their mode and bytes, folders, links with where
// they point; the backup store left out unless `with_store`.
inline std::map<std::string, std::string> WholeTree(const std::string& root, bool with_store = true) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (!with_store && relative.starts_with("vornak-backups")) continue;
    const fs::file_status status = fs::symlink_status(it->path(), ec);
    if (fs::is_symlink(status))
      tree[relative] = "link -> " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status))
      tree[relative] = "folder";
    else if (fs::is_regular_file(status))
      tree[relative] = std::to_string(static_cast<int>(status.permissions())) + " " + ReadAll(it->path().string());
    else
      tree[relative] = "other";
  }
  return tree;
}

// What differs between two trees, one line a path; "" when nothing does.
inline std::string TreeDifferences(const std::map<std::string, std::string>& now,
                                   const std::map<std::string, std::string>& then) {
  std::string text;
  for (const auto& [path, what] : now)
    if (!then.count(path))
      text += "  new: " + path + "\n";
    else if (then.at(path) != what)
      text += "  changed: " + path + "\n";
  for (const auto& entry : then)
    if (!now.count(entry.first)) text += "  gone: " + entry.first + "\n";
  return text;
}

}  // namespace vornak::test
