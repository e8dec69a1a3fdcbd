#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace vornak {

// Exit status for a command line the program does not understand.
inline constexpr int kUsageError = 2;

// `text` safe for a terminal: a byte that does not print (a control byte such as ESC,
// BEL or NUL, DEL, a C1 control, a byte that is not part of valid UTF-8) becomes \xNN.
// Names and paths come from a profile or a command line and may hold anything; the
// terminal would otherwise act on them. `keep_line_breaks`: LF stays, for messages.
std::string Printable(std::string_view text, bool keep_line_breaks = false);

// The command line never asks for a folder: without --sim-folder, a program folder that
// holds the simulator's layout or a remembered folder, it says so and exits 2.
class NoSimFolder : public std::runtime_error {
 public:
  NoSimFolder();
};

// The simulator folder of a subcommand: --sim-folder's DIR, else the executable's folder
// when it holds the simulator's layout, else the folder the window program remembered.
// Throws NoSimFolder when none of them is known.
std::string ResolveProgramFolder(const std::string& sim_folder);

// The simulator folder of this run, as ResolveProgramFolder finds it. Run as root on a
// folder that another user owns, the process first becomes that user for the rest of the
// run (platform/identity.h) and says so on stderr, so that nothing the user may have
// planted in the folder is ever opened as root. Once per run, before anything in the
// folder is read. Throws NoSimFolder, or IdentityRefused when the user cannot be taken on.
std::string EnterSimFolder(const std::string& sim_folder);

struct InstallArgs {
  std::string sim_folder;
  std::string mod, car;  // as typed; checked by RunInstall so its messages name the range
  bool delete_exe = false;
  bool dry_run = false;
  int keep_backups = 20;  // backups of each car kept after the install's own
};

struct RestoreArgs {
  std::string sim_folder;
  std::string mod, car;
  std::string backup_id;  // "": the car's latest backup
  bool dry_run = false;
};

struct BackupsArgs {
  std::string sim_folder;
  std::string mod, car;  // both or neither: one car's backups, or all
};

int RunList(const std::string& sim_folder);
int RunInstall(const InstallArgs& args);
int RunRestore(const RestoreArgs& args);
int RunBackups(const BackupsArgs& args);

// What the command line asks for: a subcommand's exit status, or the window program.
struct CommandLine {
  bool run_desktop = false;
  int status = 0;
  std::string sim_folder;
  bool choose_sim_folder = false;  // the window program asks again, whatever it remembers
};

// Parses argv with its subcommands and runs the subcommand it names; --help and
// --version print to stdout, usage errors go to stderr with the usage (status 2).
CommandLine RunCommandLine(int argc, char** argv);

}  // namespace vornak
