#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "app/cli_check.h"
#include "app/command_table.h"
#include "app/program_modules.h"
#include "demo_folders.h"
#include "platform/failure.h"
#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

using test::MakeDemo;

namespace fs = std::filesystem;

// The program's build folder: the executable, its modules beside it.
std::string BuildFolder() { return fs::path(VORNAK_EXE).parent_path().string(); }

// A run that sees no remembered folder of this machine's user.
std::string Isolated(const test::TempDir& config) { return "XDG_CONFIG_HOME='" + config.Path() + "' "; }

// A copy of the executable whose module is missing, not a loadable file, or a loadable
// one without the entry point (the other module) stops each command that needs it with
// one line naming the module and what to do, and the command's failure status; never an
// abort.
TEST(ProgramModules, AMissingOrDamagedModuleIsOneLineNamingItAndTheCommandsFailureStatus) {
  test::TempDir dir, config;
  const std::string sim = MakeDemo(dir.Path() + "/sim");
  const std::string on = " --sim-folder '" + sim + "'";
  const struct {
    const char* command;
    std::string args;
    const char* module;
    const char* other;  // the other module: an ELF file without this one's entry point
    int status;
  } commands[] = {
      {"check", "check --mod 0 --car 1" + on, "vornak-media.so", "vornak-window.so", 3},
      {"render", "render --mod 0 --car 1 --seconds 0.1 --out '" + dir.Path() + "/r.wav'" + on, "vornak-media.so",
       "vornak-window.so", 1},
      {"export", "export --mod 0 --car 1 --out '" + dir.Path() + "/e.zip'" + on, "vornak-media.so", "vornak-window.so",
       1},
      {"import", "import '" + dir.Path() + "/e.zip' --mod 0 --car 1 --dry-run" + on, "vornak-media.so",
       "vornak-window.so", 1},
      {"tune", "tune --mod 0 --car 1" + on, "vornak-media.so", "vornak-window.so", 1},
      {"loop", "loop --mod 0 --car 1" + on, "vornak-media.so", "vornak-window.so", 1},
      {"the window program", on, "vornak-window.so", "vornak-media.so", 1},
  };
  const struct {
    const char* what;
    const char* says;    // in the line: what is wrong
    const char* advice;  // and what to do
  } states[] = {
      {"missing", "is missing", "put a link to the built or installed executable in its place (ln -s)"},
      {"not a loadable file", "cannot be loaded", "cmake --build build"},
      {"a loadable file without the entry point", "is not this program's", "cmake --build build"},
  };
  for (const auto& state : states) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(c.command) + ", its module " + state.what);
      test::TempDir copy;
      const std::string program = copy.Path() + "/vornak";
      fs::copy_file(VORNAK_EXE, program);
      const std::string module = copy.Path() + "/" + c.module;
      if (std::string(state.what) == "not a loadable file") copy.Write(c.module, "not a module\n");
      if (std::string(state.what) == "a loadable file without the entry point")
        fs::copy_file(BuildFolder() + "/" + c.other, module);
      const auto before = fs::last_write_time(sim + "/sound");
      const test::ProgramRun run = test::RunProgram(c.args, Isolated(config), program);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      // A subcommand says it in its own name; the window program as the program.
      const std::string voice = std::string(c.command) == "the window program"
                                    ? "vornak: the window program"
                                    : std::string("vornak ") + c.command + ":";
      EXPECT_TRUE(run.err.starts_with(voice + " cannot run: the module \"" + module +
                                      "\" " + state.says))
          << run.err;
      EXPECT_NE(run.err.find(state.advice), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
      EXPECT_EQ(fs::last_write_time(sim + "/sound"), before);
    }
  }
}

// A link to the executable placed in the simulator folder makes that folder the
// program's, wherever it is started from and however it is named, and its modules are
// found beside the executable the link leads to: check and render run there.
TEST(ProgramModules, ALinkToTheExecutableInTheSimulatorFolderFindsTheFolderAndTheModules) {
  for (const bool mixed_case : {false, true}) {
    test::TempDir dir, config;
    const std::string sim = MakeDemo(dir.Path() + "/sim", mixed_case);
    fs::create_directory(dir.Path() + "/elsewhere");
    fs::create_symlink(VORNAK_EXE, sim + "/vornak");
    const std::string elsewhere = "cd '" + dir.Path() + "/elsewhere' && " + Isolated(config);
    const struct {
      const char* how;
      std::string prefix, program;
    } starts[] = {
        {"by its whole path, from another folder", elsewhere, sim + "/vornak"},
        {"by a relative path, from another folder", elsewhere, "../sim/vornak"},
        {"found on PATH, from another folder", elsewhere + "PATH='" + sim + "':\"$PATH\" ", "vornak"},
        {"as ./vornak, from the folder", "cd '" + sim + "' && " + Isolated(config), "./vornak"},
    };
    for (const auto& start : starts) {
      SCOPED_TRACE(std::string(start.how) + (mixed_case ? ", mixed-case folder" : ""));
      const test::ProgramRun check = test::RunProgram("check --mod 0 --car 1", start.prefix, start.program);
      EXPECT_EQ(check.status, 0) << check.out << check.err;
      EXPECT_NE(check.out.find("\t" + sim + "/"), std::string::npos) << check.out;
      const std::string wav = dir.Path() + "/render.wav";
      const test::ProgramRun render =
          test::RunProgram("render --mod 0 --car 1 --seconds 0.2 --out '" + wav + "'", start.prefix, start.program);
      EXPECT_EQ(render.status, 0) << render.err;
      EXPECT_GT(fs::file_size(wav), 44u);
      fs::remove(wav);
    }
  }
}

// A failure that escapes a subcommand's own handling ends the run with one line naming
// the subcommand and the reason, and its failure status; it never aborts the program.
TEST(ProgramModules, AFailureNoSubcommandHandledIsOneLineAndTheFailureStatus) {
  test::TempDir dir;
  const std::string sim = MakeDemo(dir.Path() + "/sim");
  const struct {
    const char* command;
    int status;
  } commands[] = {{"render", 1}, {"check", kCheckIncomplete}, {"export", 1}, {"import", 1}, {"tune", 1}, {"loop", 1}};
  // Each command's own row, its run replaced by one that fails in a way it does not handle.
  const std::map<std::string, std::function<int()>> failing_runs = {
      {"render", []() -> int { throw std::logic_error("an unforeseen failure"); }},
      {"check", []() -> int { throw Failure("an unforeseen failure"); }},
      {"export", []() -> int { throw std::out_of_range("an unforeseen failure"); }},
      {"import", []() -> int { throw Failure("an unforeseen failure"); }},
      {"tune", []() -> int { throw std::runtime_error("an unforeseen failure"); }},
      {"loop", []() -> int { throw Failure("an unforeseen failure"); }},
  };
  CommandTable failing = BuiltInCommands();
  for (CommandRow& row : failing) {
    const auto run = failing_runs.find(row.name);
    if (run == failing_runs.end()) continue;
    row.define = [define = row.define, run = run->second](CLI::App& command, Takes& takes) {
      DefinedCommand defined = define(command, takes);
      defined.run = run;
      return defined;
    };
  }
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> args = {"vornak", c.command, "--mod", "0", "--car", "1", "--sim-folder", sim};
    if (std::string(c.command) == "import") args.insert(args.begin() + 2, dir.Path() + "/a.zip");
    if (std::string(c.command) == "render" || std::string(c.command) == "export")
      args.insert(args.end(), {"--out", dir.Path() + "/out"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const CommandLine command = RunCommandLine(static_cast<int>(args.size()), argv.data(), failing);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(command.status, c.status) << err;
    EXPECT_EQ(err, "vornak " + std::string(c.command) + ": an unforeseen failure\n");
  }
}

}  // namespace
}  // namespace vornak
