/*
 * Loads the program's two shared modules on demand and reaches each through one named symbol.
 * Media() keeps the command table it obtains, or the one UseMediaCommands stored, while
 * RunWindowProgram calls its entry directly. Both search through LoadProgramModule; a media
 * failure throws, a window failure prints and gives 1.
 */
#include "app/program_modules.h"

#include <dlfcn.h>

#include <iostream>
#include <vector>

#include "app/cli.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

void* LoadProgramModule(const std::string& file_name, std::string& why) {
  const std::string folder = ExecutableFolder();
  // Beside the executable in a build; where the package installs it otherwise (the path
  // from the installed executable's folder, fixed when the program is configured).
  const std::vector<std::string> places = {folder + "/" + file_name,
                                           folder + "/" + VORNAK_MODULES_FROM_BINDIR + "/" + file_name};
  for (const std::string& place : places) {
    if (!FileExists(place)) continue;
    // RTLD_LOCAL: a module's own copies of the core stay its own.
    if (void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    // A file that exists but will not load ends the search, so the second place is not tried.
    // dlerror's text is read at once, since a later dl call can replace it.
    const char* error = ::dlerror();
    why = error ? error : place + " cannot be loaded";
    return nullptr;
  }
  why = "it is not installed (looked for " + Quoted(places[0]) + " and " + Quoted(places[1]) + ")";
  return nullptr;
}

namespace {

MediaCommands& Chosen() {
  static MediaCommands commands;
  return commands;
}

}  // namespace

void UseMediaCommands(const MediaCommands& commands) { Chosen() = commands; }

const MediaCommands& Media() {
  MediaCommands& commands = Chosen();
  // One null pointer makes the whole table count as absent: the module's table then overwrites all
  // four. A failed load throws before that, so the next call tries again.
  if (commands.render && commands.check && commands.export_set && commands.import_set) return commands;
  std::string why;
  void* module = LoadProgramModule("vornak-media.so", why);
  const auto entry = module ? reinterpret_cast<MediaEntry>(::dlsym(module, kMediaEntryName)) : nullptr;
  if (module && !entry) why = "vornak-media.so holds no commands";
  if (!entry) throw Failure("render, check, export and import cannot be loaded: " + why);
  commands = *entry();
  return commands;
}

int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder) {
  std::string why;
  void* module = LoadProgramModule("vornak-window.so", why);
  // dlsym must not get a null handle, which can mean a search of the whole program.
  const auto entry = module ? reinterpret_cast<WindowEntry>(::dlsym(module, kWindowEntryName)) : nullptr;
  if (module && !entry) why = "vornak-window.so holds no window program";
  if (!entry) {
    std::cerr << "vornak: the window program cannot be loaded: " << Printable(why, true)
              << "\nThe subcommands work without it: vornak --help.\n";
    return 1;
  }
  return entry(argc, argv, sim_folder, choose_sim_folder ? 1 : 0);
}

}  // namespace vornak
