#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace vornak {

// True when `folder` holds the simulator's layout: "sound/QELTA" and "Mods/JEX+", in
// any case (a folder copied from a Windows installation keeps whatever case it had).
bool HoldsSimulatorLayout(const std::string& folder);

// The "drive_c" folders of the usual Wine prefixes: $WINEPREFIX's, then ~/.wine's (each
// once, only those that exist). Either argument may be null or empty.
std::vector<std::string> WineDriveRoots(const char* wineprefix, const char* home);

// Folders under `roots` that hold the simulator's layout, found breadth-first down to
// `max_depth` folder levels below each root, giving up when `budget` has passed. Hidden
// folders and links are not entered; a folder holding the layout is not searched further.
std::vector<std::string> FindSimulatorFolders(const std::vector<std::string>& roots, int max_depth,
                                              std::chrono::milliseconds budget);

}  // namespace vornak

namespace vornak {

// The folder the program works on, or "" when none is known and the user must be asked
// (the window program) or told which option is missing (the command line): `given`
// (--sim-folder) when set; else the program's own folder when it holds the layout; else
// the remembered folder when it still holds it.
std::string ChooseSimFolder(const std::string& given, const std::string& program_folder, const std::string& remembered);

}  // namespace vornak
