#include "app/window_program.h"

#include <dlfcn.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "platform/file_system.h"

namespace vornak {

int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder) {
  const std::string folder = ExecutableFolder();
  // Beside the executable in a build; where the package installs it otherwise (the path
  // from the installed executable's folder, fixed when the program is configured).
  const std::vector<std::string> places = {folder + "/vornak-window.so", folder + "/" + VORNAK_WINDOW_FROM_BINDIR};
  std::string why;
  for (const std::string& place : places) {
    if (!FileExists(place)) continue;
    // RTLD_LOCAL: the module's own copies of the core stay its own.
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = ::dlerror();
      break;
    }
    auto entry = reinterpret_cast<WindowEntry>(::dlsym(module, kWindowEntryName));
    if (!entry) {
      why = place + " holds no window program";
      break;
    }
    return entry(argc, argv, sim_folder, choose_sim_folder ? 1 : 0);
  }
  if (why.empty()) why = "it is not installed (looked for " + Quoted(places[0]) + " and " + Quoted(places[1]) + ")";
  std::cerr << "vornak: the window program cannot be loaded: " << Printable(why, true)
            << "\nThe subcommands work without it: vornak --help.\n";
  return 1;
}

}  // namespace vornak
