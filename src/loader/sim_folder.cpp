/*
 * Recognises a simulator folder by its two subfolder paths, finds such folders on Wine drives, and
 * picks the one a run works on. HoldsSimulatorLayout is the one test behind both the search and
 * the choice. The drives WineDriveRoots lists are in the form FindSimulatorFolders takes as roots,
 * but neither calls the other, and ChooseSimFolder tests just the folders handed to it. Directory
 * walks take an error_code, so a folder that cannot be listed counts as having no further entries.
 */
#include "loader/sim_folder.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

#include "platform/case_paths.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLayoutText = "a \"sound/QELTA\" folder and a \"Mods/JEX+\" folder";

// The path must resolve and be a directory, so a plain file named QELTA does not pass for the
// folder.
bool IsFolderInAnyCase(const std::string& path) {
  const CasePath resolved = ResolveCase(path);
  return resolved.exists && DirectoryExists(resolved.path);
}

// A lone "/" is kept, since an empty string would no longer mean the root: "/a//" gives "/a" and
// "//" gives "/".
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The folders right inside `folder`, by name, for a pattern's "*".
std::vector<std::string> SubfoldersOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    // A separate code per entry, so one entry that cannot be examined is skipped without ending
    // the loop, which stops on ec.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the order of the roots the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool HoldsSimulatorLayout(const std::string& folder) {
  // An empty base would make both paths below start at the separator, and so test the root of the
  // file system.
  if (folder.empty()) return false;
  const std::string base = WithoutTrailingSeparator(folder);
  return IsFolderInAnyCase(base + kSep + "sound" + kSep + "QELTA") &&
         IsFolderInAnyCase(base + kSep + "Mods" + kSep + "JEX+");
}

std::vector<std::string> WineDriveRoots(const char* wineprefix, const char* home, const char* xdg_data_home) {
  std::vector<std::string> roots;
  std::vector<fs::path> seen;  // where each root really is: ~/.steam/steam is often a link
  auto add = [&](const std::string& prefix) {
    const std::string drive = WithoutTrailingSeparator(prefix) + kSep + "drive_c";
    if (!DirectoryExists(drive)) return;
    std::error_code ec;
    const fs::path real = fs::canonical(drive, ec);
    for (const auto& known : seen)
      if (known == real) return;
    seen.push_back(real);
    // The path as built is returned; the resolved one serves just to spot repeats, of which the
    // first wins.
    roots.push_back(drive);
  };
  // Every "<folder>/<each subfolder><inside>" prefix.
  auto add_each = [&](const std::string& folder, const std::string& inside) {
    for (const auto& name : SubfoldersOf(folder)) add(folder + kSep + name + inside);
  };
  // Needs no home folder, so it comes before the return below.
  if (wineprefix && *wineprefix) add(wineprefix);
  if (!home || !*home) return roots;
  const std::string user = WithoutTrailingSeparator(home);
  add(user + "/.wine");
  std::vector<std::string> data_homes;
  if (xdg_data_home && *xdg_data_home) data_homes.push_back(WithoutTrailingSeparator(xdg_data_home));
  // Searched even when xdg_data_home is set; if both name the same place, add drops the repeats.
  data_homes.push_back(user + "/.local/share");
  const std::string pfx = "/pfx";
  add_each(user + "/.steam/steam/steamapps/compatdata", pfx);
  for (const auto& data : data_homes) add_each(data + "/Steam/steamapps/compatdata", pfx);
  add_each(user + "/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata", pfx);
  add_each(user + "/Games", "");
  for (const auto& data : data_homes) add_each(data + "/bottles/bottles", "");
  add_each(user + "/.var/app/com.usebottles.bottles/data/bottles/bottles", "");
  return roots;
}

std::vector<std::string> FindSimulatorFolders(const std::vector<std::string>& roots, int max_depth,
                                              std::chrono::milliseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  std::vector<std::string> found;
  std::deque<std::pair<fs::path, int>> queue;
  for (const auto& root : roots) queue.emplace_back(root, 0);
  // The time is tested between folders, so one long listing can overrun the budget. Whatever was
  // found by then is still returned.
  while (!queue.empty() && std::chrono::steady_clock::now() < deadline) {
    const auto [folder, depth] = queue.front();
    queue.pop_front();
    // One listing per folder: it shows both whether the layout may be here and where to go on.
    std::vector<fs::path> below;
    bool sound = false, mods = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code kind_ec;
      if (!it->is_directory(kind_ec)) continue;
      const std::string lower = Lower(name);
      sound = sound || lower == "sound";
      mods = mods || lower == "mods";
      // Tested after the two names are noted: a linked "sound" folder still counts towards the
      // layout, but links are not queued, so a link to a parent cannot cause a loop.
      if (it->is_symlink(kind_ec)) continue;
      // Wine's own system folder holds thousands of folders and never the simulator.
      if (depth == 0 && lower == "windows") continue;
      below.push_back(it->path());
    }
    // The two names are a cheap filter; the full test with its further lookups runs just where
    // both are present.
    if (sound && mods && HoldsSimulatorLayout(folder.string())) {
      found.push_back(folder.string());
      continue;
    }
    // A folder at max_depth has been listed and tested by now, only its subfolders are left out.
    // With max_depth 0 just the roots are tested.
    if (depth >= max_depth) continue;
    std::sort(below.begin(), below.end());
    for (auto& path : below) queue.emplace_back(std::move(path), depth + 1);
  }
  return found;
}

}  // namespace vornak

namespace vornak {

SimFolderChoice ChooseSimFolder(const std::string& given, const std::string& program_folder,
                                const std::string& current_folder, const std::string& remembered) {
  if (!given.empty()) return {given, SimFolderSource::Given, {}};
  if (HoldsSimulatorLayout(program_folder)) return {program_folder, SimFolderSource::ProgramFolder, {}};
  if (HoldsSimulatorLayout(current_folder)) return {current_folder, SimFolderSource::CurrentFolder, {}};
  if (HoldsSimulatorLayout(remembered)) return {remembered, SimFolderSource::Remembered, {}};
  // Here `remembered` is either empty or failed the test, so an empty remembered_gone means that
  // nothing was remembered.
  return {{}, SimFolderSource::None, remembered};
}

std::string CurrentFolder() {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  return ec ? std::string() : current.string();
}

std::string NotASimFolderText(const std::string& folder) {
  return Quoted(folder) + " does not hold the simulator's layout (" + kLayoutText + ")";
}

std::string RememberedFolderGoneText(const std::string& folder) {
  std::error_code ec;
  const bool there = fs::exists(folder, ec);
  return "the simulator folder remembered from last time, " + Quoted(folder) +
         (there ? ", no longer holds the simulator's layout (" + std::string(kLayoutText) + ")" : ", is gone");
}

}  // namespace vornak
