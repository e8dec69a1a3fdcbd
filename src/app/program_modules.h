#pragma once
// The program's parts that bring large libraries with them are modules of their own,
// loaded only when they run, so a subcommand starts with no more than it needs: the window
// program (vornak-window.so: Qt, SDL2, the audio libraries) and render, check, export,
// import, tune and loop (vornak-media.so: OpenAL Soft, libsndfile, libebur128, libarchive,
// FFTW, libsoxr).
#include <string>

#include "platform/failure.h"

#include "app/cli_check.h"
#include "app/cli_propose.h"
#include "app/cli_export.h"
#include "app/cli_import.h"
#include "app/cli_loop.h"
#include "app/cli_render.h"
#include "app/cli_tune.h"

namespace vornak {

// Opens the module `file_name` beside the executable's file (a build folder) or where the
// package installs it, and gives its entry `entry_name`; nullptr when it cannot, with `why`
// one line naming the module's path and what to do, for `needed_by` ("vornak render").
void* LoadProgramModule(const std::string& file_name, const char* entry_name, const std::string& needed_by,
                        std::string& why);

// A module that is missing or cannot be loaded: the command line prints its one line and
// ends with the subcommand's failure status.
class ModuleMissing : public Failure {
 public:
  using Failure::Failure;
};

struct MediaCommands {
  int (*render)(const RenderArgs&) = nullptr;
  int (*check)(const CheckArgs&) = nullptr;
  int (*propose)(const ProposeArgs&) = nullptr;
  int (*export_set)(const ExportArgs&) = nullptr;
  int (*import_set)(const ImportArgs&) = nullptr;
  int (*tune)(const TuneArgs&) = nullptr;
  int (*loop)(const LoopArgs&) = nullptr;
};

// The media module's entry, by this name: gives its commands.
inline constexpr const char* kMediaEntryName = "VornakMediaCommands";
using MediaEntry = const MediaCommands* (*)();

// The commands UseMediaCommands gave, else the media module's, loaded on first use.
// Throws ModuleMissing, saying why for `command` ("render"), when the module cannot be
// loaded.
const MediaCommands& Media(const std::string& command);
void UseMediaCommands(const MediaCommands& commands);

// The media commands as linked into this program: the module's, and the in-process tests'.
MediaCommands LinkedMediaCommands();

// The window program's entry, by this name; `sim_folder` as --sim-folder gave it ("" for
// none). Gives the program's exit status.
inline constexpr const char* kWindowEntryName = "VornakWindowMain";
using WindowEntry = int (*)(int argc, char** argv, const char* sim_folder, int choose_sim_folder);

// Loads the window program and runs it. Prints why and gives 1 when it cannot be loaded.
int RunWindowProgram(int argc, char** argv, const char* sim_folder, bool choose_sim_folder);

}  // namespace vornak
