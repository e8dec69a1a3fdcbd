#include "app/program_modules.h"

#include <iostream>
#include <map>
#include <vector>

#include "app/cli.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace vornak {

namespace {

// What to do about a module that is missing or cannot be loaded, for the end of its line.
constexpr const char* kBuildOrReinstall = "build the program again (cmake --build build) or reinstall its package";

}  // namespace

void* LoadProgramModule(const std::string& file_name, const char* entry_name, const std::string& needed_by,
                        std::string& why) {
  const std::string folder = ExecutableFileFolder();
  // Beside the executable in a build; where the package installs it otherwise (the path
  // from the installed executable's folder, fixed when the program is configured).
  const std::vector<std::string> places = {folder + kSep + file_name,
                                           folder + kSep + VORNAK_MODULES_FROM_BINDIR + kSep + file_name};
  const std::string start = (needed_by.empty() ? "" : needed_by + " ") + "cannot run: the module ";
  for (const std::string& place : places) {
    if (!FileExists(place)) continue;
    std::string reason;
    bool missing_entry = false;
    if (void* entry = LoadModuleEntry(place, entry_name, reason, missing_entry)) return entry;
    if (!missing_entry) {
      why = start + Quoted(place) + " cannot be loaded" + (reason.empty() ? "" : " (" + reason + ")") + ": " +
            kBuildOrReinstall + ".";
      return nullptr;
    }
    why = start + Quoted(place) + " is not this program's (it has no " + entry_name + "): " + kBuildOrReinstall + ".";
    return nullptr;
  }
  // An installed program's modules are under lib; a build's beside the executable.
  const bool installed = folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0;
  why = start + Quoted(installed ? places[1] : places[0]) +
        " is missing. A copy of the executable lacks its modules: put a link to the built or installed executable "
        "in its place (ln -s), or run that one with --sim-folder DIR.";
  return nullptr;
}

namespace {

std::map<std::string, MediaRun>& LinkedMediaRuns() {
  static std::map<std::string, MediaRun> runs;
  return runs;
}

}  // namespace

void MediaCommandRun::Register(const char* name, MediaRun run) { LinkedMediaRuns()[name] = std::move(run); }

const MediaRun* LinkedMediaRun(const std::string& name) {
  const auto found = LinkedMediaRuns().find(name);
  return found == LinkedMediaRuns().end() ? nullptr : &found->second;
}

int RunMediaCommand(const std::string& name, const void* args) {
  if (const MediaRun* linked = LinkedMediaRun(name)) return (*linked)(args);
  static MediaEntry entry = nullptr;
  std::string why;
  // The line is said in the command's name already.
  if (!entry)
    entry = reinterpret_cast<MediaEntry>(
        LoadProgramModule(std::string("vornak-media") + kModuleSuffix, kMediaEntryName, "", why));
  if (!entry) throw ModuleMissing(why);
  const MediaRun* run = entry(name.c_str());
  if (!run)
    throw ModuleMissing("cannot run: the media module has no " + name + " command: " + kBuildOrReinstall + ".");
  return (*run)(args);
}

int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder) {
  std::string why;
  const auto entry =
      reinterpret_cast<WindowEntry>(LoadProgramModule(std::string("vornak-window") + kModuleSuffix, kWindowEntryName, "the window program", why));
  if (!entry) {
    std::cerr << "vornak: " << Printable(why, true) << "\n";
    return 1;
  }
  return entry(argc, argv, sim_folder, choose_sim_folder ? 1 : 0);
}

}  // namespace vornak
