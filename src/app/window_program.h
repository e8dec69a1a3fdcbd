#pragma once
// The window program is a module of its own (vornak-window.so), loaded only when it is
// asked for, so that the subcommands start without the toolkit's libraries.

namespace vornak {

// The module's one entry point, by this name.
inline constexpr const char* kWindowEntryName = "VornakWindowMain";

// `sim_folder`: --sim-folder as given ("" for none); `choose_sim_folder`: ask again.
// Gives the program's exit status.
using WindowEntry = int (*)(int argc, char** argv, const char* sim_folder, int choose_sim_folder);

// Loads the module beside the executable (the build folder) or where the package puts it,
// and runs it. Prints why and gives 1 when it cannot be loaded.
int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder);

}  // namespace vornak
