#include "loader/sim_folder.h"

#include <deque>
#include <filesystem>
#include <system_error>

#include "platform/case_paths.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

bool IsFolderInAnyCase(const std::string& path) {
  const CasePath resolved = ResolveCase(path);
  return resolved.exists && DirectoryExists(resolved.path);
}

std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

bool HoldsSimulatorLayout(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string base = WithoutTrailingSeparator(folder);
  return IsFolderInAnyCase(base + kSep + "sound" + kSep + "QELTA") &&
         IsFolderInAnyCase(base + kSep + "Mods" + kSep + "JEX+");
}

std::vector<std::string> WineDriveRoots(const char* wineprefix, const char* home) {
  std::vector<std::string> roots;
  auto add = [&roots](const std::string& prefix) {
    const std::string drive = WithoutTrailingSeparator(prefix) + kSep + "drive_c";
    if (!DirectoryExists(drive)) return;
    for (const auto& known : roots)
      if (known == drive) return;
    roots.push_back(drive);
  };
  if (wineprefix && *wineprefix) add(wineprefix);
  if (home && *home) add(WithoutTrailingSeparator(home) + kSep + ".wine");
  return roots;
}

std::vector<std::string> FindSimulatorFolders(const std::vector<std::string>& roots, int max_depth,
                                              std::chrono::milliseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  std::vector<std::string> found;
  std::deque<std::pair<fs::path, int>> queue;
  for (const auto& root : roots) queue.emplace_back(root, 0);
  while (!queue.empty() && std::chrono::steady_clock::now() < deadline) {
    const auto [folder, depth] = queue.front();
    queue.pop_front();
    if (HoldsSimulatorLayout(folder.string())) {
      found.push_back(folder.string());
      continue;
    }
    if (depth >= max_depth) continue;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code kind_ec;
      if (it->is_symlink(kind_ec) || !it->is_directory(kind_ec)) continue;
      queue.emplace_back(it->path(), depth + 1);
    }
  }
  return found;
}

}  // namespace vornak

namespace vornak {

std::string ChooseSimFolder(const std::string& given, const std::string& program_folder,
                            const std::string& remembered) {
  if (!given.empty()) return given;
  if (HoldsSimulatorLayout(program_folder)) return program_folder;
  if (HoldsSimulatorLayout(remembered)) return remembered;
  return {};
}

}  // namespace vornak
