// A subcommand is one file and one row of the command table: commands defined here, in
// the test, and added to the program's table are listed by the help, parsed, refused in
// the command line's words and run (a media one through the runs its own file
// registers), without a change to the dispatch, the modules or any other command.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/command_table.h"
#include "app/program_modules.h"
#include "demo_folders.h"
#include "loader/catalog.h"
#include "temp_dir.h"

namespace vornak {
namespace {

// A command as a new command's file would define it: its arguments, its options, its run.
struct GreetArgs {
  std::string sim_folder;
  std::string mod, car;
  std::string word = "hello";
  bool loud = false;
};

// What the last run of each test command saw.
std::string g_seen;

int RunGreet(const GreetArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);
  if (args.word == "fail") {
    std::cerr << "vornak greet: failed as asked\n";
    return 1;
  }
  g_seen = args.word + (args.loud ? "!" : "") + " " + BuiltInCatalog().CarLabel[mod][car] + " in " +
           ResolveProgramFolder(args.sim_folder);
  std::cout << g_seen << "\n";
  return 0;
}

void GreetOptions(CLI::App& command, GreetArgs& args, Takes& takes) {
  AddCar(command, args.mod, args.car, takes);
  CLI::Option* word = command.add_option("--word", args.word, "what to say (default hello)")->type_name("WORD");
  takes[word] = "a word to say";
  command.add_flag("--loud", args.loud, "say it loudly");
}

CommandRow GreetCommand() { return Row<GreetArgs>("greet", "greet a car of the catalog", GreetOptions, RunGreet, 4); }

// A media command: its run registered by its own file, as the media module's commands are.
int RunTune(const GreetArgs& args) {
  g_seen = "tuned " + args.word + " for mod " + args.mod + ", car " + args.car;
  std::cout << g_seen << "\n";
  return 0;
}
const MediaCommandRun kTuneRun("tune-test", RunTune);

CommandRow TuneCommand() { return MediaRow<GreetArgs>("tune-test", "tune a car (a test)", GreetOptions); }

struct TableRun {
  int status = -1;
  std::string out, err;
};

TableRun RunWith(const CommandTable& commands, std::vector<std::string> args) {
  args.insert(args.begin(), "vornak");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
  const CommandLine command = RunCommandLine(static_cast<int>(args.size()), argv.data(), commands);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  return {command.run_desktop ? -1 : command.status, out.str(), err.str()};
}

TEST(CommandTable, ACommandAddedInATestIsListedParsedRefusedAndRunLikeTheProgramsOwn) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  CommandTable commands = BuiltInCommands();
  commands.push_back(GreetCommand());
  commands.push_back(TuneCommand());
  const std::string car = BuiltInCatalog().CarLabel[0][1];
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;  // in the first line of stdout (status 0) or stderr
    std::string seen;  // what the run saw, "" when it must not run
  } cases[] = {
      {"the help lists it with its summary", {"--help"}, 0, "", ""},
      {"its own help shows its options", {"greet", "--help"}, 0, "greet a car of the catalog", ""},
      {"it runs with its options",
       {"greet", "--mod", "0", "--car", "1", "--word", "hi", "--loud", "--sim-folder", sim},
       0,
       "hi! " + car + " in " + sim,
       "hi! " + car + " in " + sim},
      {"--sim-folder before it is its folder",
       {"--sim-folder", sim, "greet", "--mod", "0", "--car", "1"},
       0,
       "hello " + car + " in " + sim,
       "hello " + car + " in " + sim},
      {"an option it lacks is named",
       {"greet", "--mod", "0", "--car", "1", "--wrod", "x"},
       2,
       "vornak greet: --wrod: no such option",
       ""},
      {"a required option missing is named with what it takes",
       {"greet", "--car", "1", "--sim-folder", sim},
       2,
       "vornak greet: --mod: required: a mod number (the first column of vornak list)",
       ""},
      {"an option without its value says what it takes",
       {"greet", "--mod", "0", "--car", "1", "--word"},
       2,
       "vornak greet: --word: needs a value: a word to say",
       ""},
      {"its run's usage failure is the command line's",
       {"greet", "--mod", "0", "--car", "99", "--sim-folder", sim},
       2,
       "vornak greet: --car: mod 0 has cars 0 to ",
       ""},
      {"its failure ends with its row's status",
       {"greet", "--mod", "0", "--car", "1", "--word", "fail", "--sim-folder", sim},
       1,
       "vornak greet: failed as asked",
       ""},
      {"a folder without the layout ends with its row's status",
       {"greet", "--mod", "0", "--car", "1", "--sim-folder", dir.Path()},
       4,
       "vornak greet: ",
       ""},
      {"a misspelt subcommand names it among the others",
       {"gret"},
       2,
       "vornak: \"gret\": no such subcommand; it is one of list, install, restore, backups, render, check, export, "
       "import, tune, loop, propose, greet or tune-test",
       ""},
      {"a media command runs the run its file registered",
       {"tune-test", "--mod", "0", "--car", "1", "--word", "up", "--sim-folder", sim},
       0,
       "tuned up for mod 0, car 1",
       "tuned up for mod 0, car 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_seen.clear();
    const TableRun run = RunWith(commands, c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::string& text = c.status == 0 ? run.out : run.err;
    EXPECT_TRUE(text.starts_with(c.says) || (c.args.back() == "--help" && text.find(c.says) != std::string::npos))
        << text;
    EXPECT_EQ(g_seen, c.seen);
  }
  // The help's list: the program's own commands and the two added, in the table's order.
  const TableRun help = RunWith(commands, {"--help"});
  const size_t last_own = help.out.find("\n  import ");
  const size_t greet = help.out.find("\n  greet ");
  const size_t tune = help.out.find("\n  tune-test ");
  ASSERT_NE(last_own, std::string::npos) << help.out;
  EXPECT_NE(greet, std::string::npos) << help.out;
  EXPECT_LT(last_own, greet);
  EXPECT_LT(greet, tune) << help.out;
  EXPECT_NE(help.out.find("greet a car of the catalog"), std::string::npos) << help.out;
  const TableRun own_help = RunWith(commands, {"greet", "--help"});
  for (const char* option : {"--mod M", "--car C", "--word WORD", "--loud", "--sim-folder DIR"})
    EXPECT_NE(own_help.out.find(option), std::string::npos) << option << "\n" << own_help.out;
  // Added to a copy: the program's own table does not know them.
  EXPECT_EQ(RunWith(BuiltInCommands(), {"greet"}).status, 2);
}

}  // namespace
}  // namespace vornak
