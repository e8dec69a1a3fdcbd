#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vornak {

// True when `folder` holds the simulator's layout: "sound/QELTA" and "Mods/JEX+", in
// any case (a folder copied from a Windows installation keeps whatever case it had).
bool HoldsSimulatorLayout(const std::string& folder);

// The folders the search starts from, each once (by where it really is), only those that
// exist, in this order: the "drive_c" of $WINEPREFIX and of ~/.wine; for each Steam
// installation (~/.steam/steam, ~/.local/share/Steam, the Steam Flatpak's) and each further
// library its steamapps/libraryfolders.vdf lists, the library's steamapps/common (where Steam
// installs a game, also one it runs through its compatibility layer) and the "drive_c" of each
// prefix in steamapps/compatdata/*/pfx; the "drive_c" of Lutris's prefixes (~/Games/*) and of
// Bottles's (bottles/* under ~/.local/share/bottles and the Bottles Flatpak's).
// `xdg_data_home` stands for ~/.local/share when set. Any argument may be null or empty.
std::vector<std::string> SimulatorSearchRoots(const char* wineprefix, const char* home,
                                              const char* xdg_data_home = nullptr);

// The library folders a Steam libraryfolders.vdf lists, in its order: each library's "path"
// (and, in the older form of the file, each numbered entry's value), unescaped.
std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf);

// Deep enough for drive_c/users/<name>/Games/<publisher>/<simulator>, with a level to spare.
inline constexpr int kSearchDepth = 6;
// The count bounds the work on a fast disk, the budget the wait on a slow or network one.
inline constexpr size_t kSearchFolders = 500000;
inline constexpr std::chrono::milliseconds kSearchBudget{1000};

struct SearchLimits {
  int max_depth = kSearchDepth;      // folder levels below each root
  size_t max_folders = kSearchFolders;  // folders listed, over all roots
  std::chrono::milliseconds budget = kSearchBudget;
};

struct SimFolderSearch {
  std::vector<std::string> found{};  // folders that hold the simulator's layout
  size_t folders_listed = 0;
  // The folder the search would have listed next when it stopped at one of its limits,
  // before it had looked everywhere; "" when it looked everywhere.
  std::string stopped_at{};
};

// Folders under `roots` that hold the simulator's layout, found breadth-first within each
// root, the roots taking turns folder by folder, so one huge prefix cannot keep the
// search from the others. Hidden
// folders and Windows's own folder ("windows" right under a root) are not entered, nor
// is a link: a link that itself holds the layout (a simulator kept on another disk) is
// found, one to anything else is passed by. A folder holding the layout is not searched
// further; one reached twice (through a link and directly) is found once, as first reached.
SimFolderSearch FindSimulatorFolders(const std::vector<std::string>& roots, const SearchLimits& limits = {});

// What the search's stop says: how many folders it looked in and where it stopped.
std::string SearchStoppedText(const SimFolderSearch& search);

}  // namespace vornak

namespace vornak {

// Where the simulator folder of a run came from.
enum class SimFolderSource { Given, ProgramFolder, CurrentFolder, Remembered, None };

struct SimFolderChoice {
  std::string folder;  // "" when none is known
  SimFolderSource source = SimFolderSource::None;
  // The remembered folder when it was the last one left and no longer holds the layout
  // (moved, deleted, on a drive that is not mounted), for the message that says so.
  std::string remembered_gone;
};

// The folder the program works on, tried in this order: `given` (--sim-folder, taken as
// it is: the caller says when it lacks the layout); the program's own folder when it
// holds the layout; the current folder when it does; the remembered folder when it still
// does. None of them: the user must be asked (the window program) or told (the command line).
SimFolderChoice ChooseSimFolder(const std::string& given, const std::string& program_folder,
                                const std::string& current_folder, const std::string& remembered);

// The process's current folder as an absolute path; "" when it is gone.
std::string CurrentFolder();

// The text that names `folder` as lacking the simulator's layout, for both front ends.
std::string NotASimFolderText(const std::string& folder);
// The text that names a remembered folder that is gone or lacks the layout.
std::string RememberedFolderGoneText(const std::string& folder);

}  // namespace vornak
