/*
 * Locates the simulator's folder and words the messages about it. A folder qualifies when it holds
 * both marker subfolders, and that one test serves the choice among known folders as well as the
 * disk search. The search has two stages: likely starting folders are gathered from Wine prefixes,
 * Steam libraries and Bottles, then walked breadth-first within a folder count and a time budget.
 * Directory listings report trouble through error codes, so an unreadable folder simply yields no
 * further entries and the walk goes on.
 */
#include "loader/sim_folder.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/case_paths.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Used by both layout messages below. It must name the same two folders that HoldsSimulatorLayout
// tests, or the user is told to look for the wrong ones.
constexpr const char* kLayoutText = "a \"sound/QELTA\" folder and a \"Mods/JEX+\" folder";

bool IsFolderInAnyCase(const std::string& path) {
  const CasePath resolved = ResolveCase(path);
  return resolved.exists && DirectoryExists(resolved.path);
}

// "/home/u//" becomes "/home/u", but a lone "/" stays, since stripping it would leave an empty
// name.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Folds ASCII letters only; the bytes of other UTF-8 letters pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The folders right inside `folder`, by name, for a pattern's "*".
std::vector<std::string> SubfoldersOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec at once and gives an empty list; an error midway keeps the names read
  // so far.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, so sorting keeps the order of the roots the same from run to
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool HoldsSimulatorLayout(const std::string& folder) {
  // An empty name would otherwise become a path starting at the separator. CurrentFolder returns
  // "" on failure and relies on this refusal.
  if (folder.empty()) return false;
  const std::string base = WithoutTrailingSeparator(folder);
  return IsFolderInAnyCase(base + kSep + "sound" + kSep + "QELTA") &&
         IsFolderInAnyCase(base + kSep + "Mods" + kSep + "JEX+");
}

// Strings alternate between key and value through have_key, while `keys` gives the depth. In
// "libraryfolders" { "0" { "path" "/a" } } two blocks are open when "path" gets its value, so "/a"
// is taken. In the older "libraryfolders" { "1" "/b" } one block is open and the key is a number,
// so "/b" is taken.
std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf) {
  // The file is nested quoted keys and values ("key" "value", "key" { ... }); a
  // backslash escapes the next character (Windows paths are written "C:\\Steam").
  std::vector<std::string> folders;
  std::vector<std::string> keys;  // the open blocks, outermost first
  std::string key;
  bool have_key = false;
  size_t i = 0;
  while (i < vdf.size()) {
    const char c = vdf[i];
    if (c == '"') {
      std::string text;
      for (++i; i < vdf.size() && vdf[i] != '"'; ++i) {
        if (vdf[i] == '\\' && i + 1 < vdf.size()) ++i;
        text += vdf[i];
      }
      if (i >= vdf.size()) break;  // cut short: the file is being written
      ++i;  // past the closing quote
      if (!have_key) {
        key = std::move(text);
        have_key = true;
        continue;
      }
      have_key = false;
      // "path" inside a numbered library block, or (older files) a numbered entry's value.
      const bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char d) { return d >= '0' && d <= '9'; });
      // The depth test matters: a numbered key in a block nested deeper, such as an app id with
      // its size, is not a library.
      if ((keys.size() == 2 && key == "path") || (keys.size() == 1 && numbered)) {
        if (!text.empty()) folders.push_back(std::move(text));
      }
    } else if (c == '{') {
      // A brace without a key still pushes an entry, so that its closing brace pops the right
      // block.
      keys.push_back(have_key ? key : std::string());
      have_key = false;
      ++i;
    } else if (c == '}') {
      if (!keys.empty()) keys.pop_back();
      have_key = false;
      ++i;
    } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
      while (i < vdf.size() && vdf[i] != '\n') ++i;
    } else {
      ++i;
    }
  }
  return folders;
}

// Only folders that exist are returned, in the order tried, and the first spelling of a folder
// wins. Without a home, only the given Wine prefix can contribute.
std::vector<std::string> SimulatorSearchRoots(const char* wineprefix, const char* home, const char* xdg_data_home) {
  std::vector<std::string> roots;
  std::vector<fs::path> seen;  // where each root really is: ~/.steam/steam is often a link
  auto add_folder = [&](const std::string& folder) {
    if (!DirectoryExists(folder)) return;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    for (const auto& known : seen)
      if (known == real) return;
    seen.push_back(real);
    roots.push_back(folder);
  };
  auto add = [&](const std::string& prefix) { add_folder(WithoutTrailingSeparator(prefix) + kSep + "drive_c"); };
  // Every "<folder>/<each subfolder><inside>" prefix.
  auto add_each = [&](const std::string& folder, const std::string& inside) {
    // With inside "/pfx", a subfolder "123" of compatdata leads to "compatdata/123/pfx/drive_c".
    for (const auto& name : SubfoldersOf(folder)) add(folder + kSep + name + inside);
  };
  // A Steam library: the games it installed, and the prefixes its compatibility layer made.
  auto add_library = [&](const std::string& library) {
    const std::string steamapps = WithoutTrailingSeparator(library) + kSep + "steamapps";
    add_folder(steamapps + kSep + "common");
    add_each(steamapps + kSep + "compatdata", "/pfx");
  };
  auto add_steam = [&](const std::string& steam) {
    add_library(steam);
    std::string vdf;
    try {
      vdf = ReadFileBytes(steam + "/steamapps/libraryfolders.vdf");
    } catch (const std::exception&) {
      return;  // no further libraries, or none that can be known
    }
    // This list may name the main library again; add_folder drops the repeats.
    for (const auto& library : ParseSteamLibraryFolders(vdf)) add_library(library);
  };
  if (wineprefix && *wineprefix) add(wineprefix);
  if (!home || !*home) return roots;
  const std::string user = WithoutTrailingSeparator(home);
  add(user + "/.wine");
  std::vector<std::string> data_homes;
  if (xdg_data_home && *xdg_data_home) data_homes.push_back(WithoutTrailingSeparator(xdg_data_home));
  data_homes.push_back(user + "/.local/share");
  add_steam(user + "/.steam/steam");
  for (const auto& data : data_homes) add_steam(data + "/Steam");
  add_steam(user + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");
  add_each(user + "/Games", "");
  for (const auto& data : data_homes) add_each(data + "/bottles/bottles", "");
  add_each(user + "/.var/app/com.usebottles.bottles/data/bottles/bottles", "");
  return roots;
}

// Each queue holds folders still to list with their depth, the root being 0. A folder at max_depth
// is still listed, but its subfolders are not queued.
SimFolderSearch FindSimulatorFolders(const std::vector<std::string>& roots, const SearchLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + limits.budget;
  SimFolderSearch search;
  std::vector<fs::path> found_real;  // where each found folder really is
  auto take = [&](const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (std::find(found_real.begin(), found_real.end(), real) != found_real.end()) return;
    found_real.push_back(real);
    search.found.push_back(folder.string());
  };
  // One queue per root, breadth-first; the roots take turns.
  std::vector<std::deque<std::pair<fs::path, int>>> queues;
  for (const auto& root : roots) queues.push_back({{fs::path(root), 0}});
  size_t turn = 0;
  // `waiting` counts the queues that are not empty. A queue grows only on its own turn, so once
  // empty it stays so. With no roots the loop never runs, and the modulo by zero is never reached.
  for (size_t waiting = queues.size(); waiting > 0; turn = (turn + 1) % queues.size()) {
    auto& queue = queues[turn];
    if (queue.empty()) continue;
    // Checked before each listing, so one slow listing can overrun the budget. stopped_at is set
    // only here.
    if (search.folders_listed >= limits.max_folders || std::chrono::steady_clock::now() >= deadline) {
      search.stopped_at = queue.front().first.string();
      break;
    }
    // A copy, because pop_front destroys the queue's element.
    const auto [folder, depth] = queue.front();
    queue.pop_front();
    ++search.folders_listed;
    // One listing per folder: it shows both whether the layout may be here and where to go on.
    std::vector<fs::path> below;
    bool sound = false, mods = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Hidden folders are skipped below a root, though a root may itself lie under one, as
      // ~/.wine does.
      if (name.empty() || name[0] == '.') continue;
      std::error_code kind_ec;
      if (!it->is_directory(kind_ec)) continue;
      const std::string lower = Lower(name);
      // Set before the link test, so a linked "sound" or "mods" counts too.
      sound = sound || lower == "sound";
      mods = mods || lower == "mods";
      if (it->is_symlink(kind_ec)) {
        // Looked into, never entered: Wine links the user's folders to the home.
        if (HoldsSimulatorLayout(it->path().string())) take(it->path());
        continue;
      }
      // Wine's own system folder holds thousands of folders and never the simulator.
      if (depth == 0 && lower == "windows") continue;
      below.push_back(it->path());
    }
    // The two names from the listing are a cheap first test that spares most folders the full
    // check. A folder that passes is not searched further down.
    if (sound && mods && HoldsSimulatorLayout(folder.string())) {
      take(folder);
    } else if (depth < limits.max_depth) {
      std::sort(below.begin(), below.end());
      for (auto& path : below) queue.emplace_back(std::move(path), depth + 1);
    }
    if (queue.empty()) --waiting;
  }
  return search;
}

std::string SearchStoppedText(const SimFolderSearch& search) {
  std::string count = std::to_string(search.folders_listed);
  // Inserts from the right: 1234567 becomes 1234,567 and then 1,234,567, while 999 gets no comma.
  for (size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
  return "The search stopped at its limit after looking in " + count + " folders, in " + Quoted(search.stopped_at) +
         ", before it had looked everywhere.";
}

}  // namespace vornak

namespace vornak {

SimFolderChoice ChooseSimFolder(const std::string& given, const std::string& program_folder,
                                const std::string& current_folder, const std::string& remembered) {
  // An explicitly given folder wins without a layout check; the other candidates must pass it.
  if (!given.empty()) return {given, SimFolderSource::Given, {}};
  if (HoldsSimulatorLayout(program_folder)) return {program_folder, SimFolderSource::ProgramFolder, {}};
  if (HoldsSimulatorLayout(current_folder)) return {current_folder, SimFolderSource::CurrentFolder, {}};
  if (HoldsSimulatorLayout(remembered)) return {remembered, SimFolderSource::Remembered, {}};
  // A remembered folder that failed the test is handed back, so that the caller can report it; it
  // is empty when none was remembered.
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

// Gives a clause without a capital or full stop, to be set into a longer sentence.
std::string RememberedFolderGoneText(const std::string& folder) {
  std::error_code ec;
  const bool there = fs::exists(folder, ec);
  return "the simulator folder remembered from last time, " + Quoted(folder) +
         (there ? ", no longer holds the simulator's layout (" + std::string(kLayoutText) + ")" : ", is gone");
}

}  // namespace vornak
