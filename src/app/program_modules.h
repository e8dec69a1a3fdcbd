#pragma once
// The program's parts that bring large libraries with them are modules of their own,
// loaded only when they run, so a subcommand starts with no more than it needs: the window
// program (vornak-window.so: Qt, SDL2, the audio libraries) and render, check, export and
// import (vornak-media.so: OpenAL Soft, libsndfile, libebur128, libarchive).
#include <string>

#include "platform/failure.h"

#include <functional>

namespace vornak {

// Opens the module `file_name` beside the executable's file (a build folder) or where the
// package installs it, and gives its entry `entry_name`; nullptr when it cannot, with `why`
// one line naming the module's path and what to do, for `needed_by` ("the window program";
// "" when the line is said in the name of what needs it already).
void* LoadProgramModule(const std::string& file_name, const char* entry_name, const std::string& needed_by,
                        std::string& why);

// A module that is missing or cannot be loaded: the command line prints its one line and
// ends with the subcommand's failure status.
class ModuleMissing : public Failure {
 public:
  using Failure::Failure;
};

// The run of a media command, over what its options were read into (command_table.h's
// MediaRow gives it the command's own arguments).
using MediaRun = std::function<int(const void* args)>;

// Registers `run` as the media command `name` of the program part that links this file
// (the media module, and the tests, which link the media commands into themselves). One
// object at namespace scope in each media command's file.
class MediaCommandRun {
 public:
  template <class Args>
  MediaCommandRun(const char* name, int (*run)(const Args&)) {
    Register(name, [run](const void* args) { return run(*static_cast<const Args*>(args)); });
  }

 private:
  static void Register(const char* name, MediaRun run);
};

// The run registered under `name` in this program part, or nullptr.
const MediaRun* LinkedMediaRun(const std::string& name);

// The media module's entry, by this name: gives its run of a command, or nullptr.
inline constexpr const char* kMediaEntryName = "VornakMediaCommand";
using MediaEntry = const MediaRun* (*)(const char* name);

// Runs the media command `name` over `args`: the run linked into this program part when
// there is one (the tests), else the media module's, loaded on first use. Throws
// ModuleMissing, saying why for `name`, when the module cannot be loaded.
int RunMediaCommand(const std::string& name, const void* args);

// The window program's entry, by this name; `sim_folder` as --sim-folder gave it ("" for
// none). Gives the program's exit status.
inline constexpr const char* kWindowEntryName = "VornakWindowMain";
using WindowEntry = int (*)(int argc, char** argv, const char* sim_folder, int choose_sim_folder);

// Loads the window program and runs it. Prints why and gives 1 when it cannot be loaded.
int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder);

}  // namespace vornak
