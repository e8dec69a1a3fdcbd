#pragma once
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

// The simulator folder: --sim-folder's DIR, otherwise the executable's folder.
std::string ResolveProgramFolder(const std::string& sim_folder);

struct InstallArgs {
  std::string sim_folder;
  std::string mod, car;  // as typed; checked by RunInstall so its messages name the range
  bool delete_exe = false;
  bool dry_run = false;
};

int RunList(const std::string& sim_folder);
int RunInstall(const InstallArgs& args);

// What the command line asks for: a subcommand's exit status, or the window program.
struct CommandLine {
  bool run_desktop = false;
  int status = 0;
  std::string sim_folder;
};

// Parses argv with its subcommands and runs the subcommand it names; --help and
// --version print to stdout, usage errors go to stderr with the usage (status 2).
CommandLine RunCommandLine(int argc, char** argv);

}  // namespace vornak
