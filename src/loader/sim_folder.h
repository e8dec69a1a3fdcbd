#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace vornak {

// True when `folder` holds the simulator's layout: "sound/QELTA" and "Mods/JEX+", in
// any case (a folder copied from a Windows installation keeps whatever case it had).
bool HoldsSimulatorLayout(const std::string& folder);

// The "drive_c" folders of the prefixes Wine users have, each once (by where it really
// is), only those that exist, in this order: $WINEPREFIX's, ~/.wine's, the prefixes of
// Steam's compatibility layer (steamapps/compatdata/*/pfx under ~/.steam/steam,
// ~/.local/share/Steam and the Steam Flatpak's), Lutris's (~/Games/*), Bottles's
// (bottles/* under ~/.local/share/bottles and the Bottles Flatpak's). `xdg_data_home`
// stands for ~/.local/share when set. Any argument may be null or empty.
std::vector<std::string> WineDriveRoots(const char* wineprefix, const char* home, const char* xdg_data_home = nullptr);

// Folders under `roots` that hold the simulator's layout, found breadth-first down to
// `max_depth` folder levels below each root, giving up when `budget` has passed. Hidden
// folders, links and Windows's own folder ("windows" right under a root) are not entered;
// a folder holding the layout is not searched further.
std::vector<std::string> FindSimulatorFolders(const std::vector<std::string>& roots, int max_depth,
                                              std::chrono::milliseconds budget);

// Deep enough for drive_c/users/<name>/Games/<publisher>/<simulator>, with a level to spare.
inline constexpr int kSearchDepth = 6;
inline constexpr std::chrono::milliseconds kSearchBudget{1000};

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
