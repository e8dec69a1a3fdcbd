#pragma once
// The table of subcommands (commands.cpp): one row per subcommand, each made by the
// subcommand's own file. A row names the subcommand, defines its options and says what
// runs it; the dispatch, the help and the usage errors work from the rows alone, so a new
// subcommand is its own file and one row.
#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/program_modules.h"

namespace vornak {

// What each option takes, in the words of its usage errors ("--out: needs a value: ...").
using Takes = std::map<const CLI::Option*, std::string>;

// A subcommand once its options are defined: what the dispatch needs of it.
struct DefinedCommand {
  CLI::App* app = nullptr;
  CLI::Option* folder_option = nullptr;  // its own --sim-folder
  std::string* folder = nullptr;         // what that is read into
  std::function<int()> run;              // runs it with the options as they were read
  std::shared_ptr<void> args;            // what the options are read into, kept for them
};

struct CommandRow {
  std::string name;
  std::string summary;  // its line in vornak --help
  // The status it ends with when it fails in a way of its own making (check's differs).
  int failed_status = 1;
  // Defines the options on `command` (named and summarised from the row already), each
  // read into a value of the run's own, and gives the run.
  std::function<DefinedCommand(CLI::App& command, Takes& takes)> define;
};

using CommandTable = std::vector<CommandRow>;

// Every subcommand of the program, in the order the help lists them.
const CommandTable& BuiltInCommands();

// RunCommandLine over `commands` instead of the program's own.
CommandLine RunCommandLine(int argc, char** argv, const CommandTable& commands);

// The options subcommands share, each with what it takes for the usage errors.

// A CLI11 check in our own words: `why_not` gives "" for a value the option takes, else
// the reason, which the usage error prints after the option's name. No description, so
// that the help shows the plain metavariable and says the range in prose.
CLI::Validator Check(std::function<std::string(const std::string&)> why_not);
// A whole number from `least` to `most` (no upper bound when `most` is unset).
CLI::Validator WholeNumberCheck(long long least, std::optional<long long> most);
// A finite number, more than `above` and at most `most` when they are set.
CLI::Validator NumberCheck(std::optional<double> above = {}, std::optional<double> most = {});
CLI::Validator OnOrOff();

CLI::Option* AddSimFolder(CLI::App& command, std::string& folder, Takes& takes);
// --mod and --car, both required, as vornak list numbers them; ParseCar checks them once
// the subcommand runs, so a usage error names the catalog's range. Without `required`
// both or neither, which the subcommand checks: CLI11's own "needs" would show in the
// help as "Needs: --car".
void AddCar(CLI::App& command, std::string& mod, std::string& car, Takes& takes, bool required = true);
// --keep-backups of a command that backs up before it changes anything (`what`: "install").
void AddKeepBackups(CLI::App& command, int& keep_backups, const std::string& what, Takes& takes);
// The required --out of a command that writes one file; - is standard output.
CLI::Option* AddOut(CLI::App& command, std::string& out, const std::string& help, Takes& takes);

// A row whose options are read into an `Args` (which has a `sim_folder`, given by the
// --sim-folder that `CommandRow` adds after the command's own options) and run by `run`.
template <class Args>
CommandRow Row(std::string name, std::string summary, std::function<void(CLI::App&, Args&, Takes&)> options,
               std::function<int(const Args&)> run, int failed_status = 1) {
  auto define = [options = std::move(options), run = std::move(run)](CLI::App& command, Takes& takes) {
    auto args = std::make_shared<Args>();
    options(command, *args, takes);
    DefinedCommand defined;
    defined.app = &command;
    defined.folder_option = AddSimFolder(command, args->sim_folder, takes);
    defined.folder = &args->sim_folder;
    defined.run = [args = args.get(), run] { return run(*args); };
    defined.args = args;
    return defined;
  };
  return {std::move(name), std::move(summary), failed_status, std::move(define)};
}

// A row whose run is in the media module (it brings the audio and archive libraries):
// the program defines the options, which need none of them, and hands what they were
// read into to the run registered under the same name (MediaCommandRun).
template <class Args>
CommandRow MediaRow(std::string name, std::string summary, std::function<void(CLI::App&, Args&, Takes&)> options,
                    int failed_status = 1) {
  std::function<int(const Args&)> run = [name](const Args& args) { return RunMediaCommand(name, &args); };
  return Row<Args>(std::move(name), std::move(summary), std::move(options), std::move(run), failed_status);
}

}  // namespace vornak
