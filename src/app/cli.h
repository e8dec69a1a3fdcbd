#pragma once
// What every subcommand shares: terminal-safe text, the simulator folder, the car it
// names, the failures the command line ends with, and the entry point.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "loader/catalog.h"
#include "loader/chassis_setting.h"
#include "platform/failure.h"
#include "platform/printable.h"

namespace vornak {

// Exit status for a command line the program does not understand.
inline constexpr int kUsageError = 2;


// A command line the subcommand cannot take (a car not in the catalog, options that do not
// go together), as "--option: what it takes". RunCommandLine prints it on one line, points
// to the subcommand's help and exits 2.
class UsageFailure : public Failure {
 public:
  using Failure::Failure;
};

// The command line never asks for a folder. Without one it says where it looked and exits
// 2; a folder named with --sim-folder that lacks the simulator's layout is named so, exit 1.
class NoSimFolder : public Failure {
 public:
  // None known; `remembered_gone`: the remembered folder that no longer serves, or "".
  explicit NoSimFolder(const std::string& remembered_gone);
  NoSimFolder(const std::string& message, int status) : Failure(message), m_status(status) {}
  int Status() const { return m_status; }

 private:
  int m_status = kUsageError;
};

// The simulator folder of a subcommand, the first that serves of: --sim-folder's DIR, the
// executable's folder when it holds the simulator's layout, the current folder when it
// does, the folder the window program remembered when it still does. Throws NoSimFolder
// when none is known, or when DIR lacks the layout.
std::string ResolveProgramFolder(const std::string& sim_folder);

// The simulator folder of this run, as ResolveProgramFolder finds it. Run as root on a
// folder that another user owns, the process first becomes that user for the rest of the
// run (platform/identity.h) and says so on stderr, so that nothing the user may have
// planted in the folder is ever opened as root; a folder named with --sim-folder is looked
// into only then. Once per run, before anything in the folder is read. Throws
// NoSimFolder, or IdentityRefused when the user cannot be taken on. `voice` begins the
// line ("vornak install").
std::string EnterSimFolder(const std::string& sim_folder, const std::string& voice = "vornak");

// A car of the catalog, as vornak list numbers it.
struct CarChoice {
  int mod = 0;
  int car = 0;
};

// --mod and --car as typed, checked against the catalog. Throws UsageFailure naming the
// option that is not a whole number, or the range the number is outside.
CarChoice ParseCar(const std::string& mod_text, const std::string& car_text);

// What render and check both read: the chassis's profile and where its recordings are.
struct ChassisOnDisk {
  std::string sim_folder;  // without a trailing separator
  CarChoice car;
  ChassisSetting profile;
  std::array<std::string, kSlotCount> sound_paths;
};
// Prints why to stderr (prefixed with `command`) and returns nullopt when the profile does
// not exist or cannot be read.
std::optional<ChassisOnDisk> ReadChassisOnDisk(const std::string& command, const std::string& sim_folder,
                                               CarChoice choice);

// Throws UsageFailure when `out`, the --out of a command that writes a file (render,
// export), is neither "-" (standard output) nor a regular file or a new name: a device,
// a pipe, a folder or a link is never replaced by the file, nor written through.
void CheckOutOption(const std::string& out);

// What the command line asks for: a subcommand's exit status, or the window program.
struct CommandLine {
  bool run_desktop = false;
  int status = 0;
  std::string sim_folder;
  bool choose_sim_folder = false;  // the window program asks again, whatever it remembers
  // What a report lost on standard output makes of the run (cli_output.h): 1, or check's
  // own status for a check it could not finish.
  int failed_status = 1;
  // Who ends the run's lines: "vornak SUBCOMMAND" once a subcommand runs.
  std::string voice = "vornak";
};

// Parses argv with its subcommands and runs the subcommand it names; --help and
// --version print to stdout, a usage error is one line on stderr and a pointer to the
// help (status 2). Whether standard output took the report is main's to check, once.
CommandLine RunCommandLine(int argc, char** argv);

}  // namespace vornak
