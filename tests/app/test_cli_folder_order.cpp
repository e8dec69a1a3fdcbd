#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../loader/install_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// What the window program writes when the user chooses a folder.
void Remember(const test::TempDir& config, const std::string& folder) {
  config.Write("Vornak/Vornak.conf", "[simulator]\nfolder=@ByteArray(" + folder + ")\n");
}

// `program` (the executable, or a copy of it) run in `current` with the settings in `config`.
test::ProgramRun RunIn(const std::string& current, const std::string& config, const std::string& args,
                       const std::string& program = VORNAK_EXE) {
  return test::RunProgram(args, "cd '" + current + "' && XDG_CONFIG_HOME='" + config + "' ", program);
}

// The first folder that serves, in the order the help gives: --sim-folder, the program's
// own folder, the current folder, the remembered one. `list` shows which by the paths it prints.
TEST(CliFolderOrder, TheFirstFolderThatHoldsTheLayoutIsUsed) {
  test::TempDir config, plain;
  test::SimFolder given, program, current, remembered;
  // A copy of the program inside a simulator folder: "the program's own folder".
  fs::copy_file(VORNAK_EXE, program.dir.Path() + "/vornak");
  const std::string in_program = program.dir.Path() + "/vornak";
  const struct {
    const char* what;
    std::string where, args, exe;
    const test::SimFolder* remembered;
    const test::SimFolder* expected;
  } cases[] = {
      {"--sim-folder over all", current.dir.Path(), "list --sim-folder '" + given.dir.Path() + "'", in_program,
       &remembered, &given},
      {"the program's folder over the current one", current.dir.Path(), "list", in_program, &remembered, &program},
      {"the current folder over the remembered one", current.dir.Path(), "list", VORNAK_EXE, &remembered, &current},
      {"the current folder with nothing remembered", current.dir.Path(), "list", VORNAK_EXE, nullptr, &current},
      {"the remembered folder elsewhere", plain.Path(), "list", VORNAK_EXE, &remembered, &remembered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config.Path() + "/Vornak");
    if (c.remembered) Remember(config, c.remembered->dir.Path());
    const test::ProgramRun run = RunIn(c.where, config.Path(), c.args, c.exe);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\tyes\t" + c.expected->Profile() + "\n"), std::string::npos) << run.out;
    for (const test::SimFolder* other : {&given, &program, &current, &remembered}) {
      if (other != c.expected) {
        EXPECT_EQ(run.out.find(other->dir.Path()), std::string::npos) << run.out;
      }
    }
  }
}

// Inside the demo folders, exact and mixed-case, every car is listed as --sim-folder lists it.
TEST(CliFolderOrder, InsideTheSimulatorFolderEveryCarIsFound) {
  test::TempDir dir, config;
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed case" : "exact");
    const std::string sim = dir.Path() + (mixed_case ? "/mixed" : "/exact");
    ASSERT_EQ(std::system(("'" VORNAK_MAKE_DEMO "' " + std::string(mixed_case ? "--mixed-case " : "") + "'" + sim +
                           "' >/dev/null")
                              .c_str()),
              0);
    const test::ProgramRun inside = RunIn(sim, config.Path(), "list");
    const test::ProgramRun named = RunIn(dir.Path(), config.Path(), "list --sim-folder '" + sim + "'");
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(inside.out, named.out);
    EXPECT_EQ(inside.out.find("\tno\t"), std::string::npos) << inside.out;
    // Beneath it the folder is no longer where the user stands.
    const test::ProgramRun below = RunIn(sim + "/" + (mixed_case ? "SOUND" : "sound"), config.Path(), "list");
    EXPECT_EQ(below.status, 2) << below.out;
  }
}

// Each subcommand names a folder without the simulator's layout and changes nothing (exit
// 1; check's 3, a check it could not make); without any folder it says where it looked,
// naming a remembered folder that has gone (exit 2).
TEST(CliFolderOrder, AFolderWithoutTheLayoutOrAGoneRememberedFolderIsNamed) {
  test::TempDir config, plain, out;
  plain.Write("sound/readme.txt", "not the simulator");
  const std::string subcommands[] = {"list",
                                     "install --mod 0 --car 0",
                                     "install --mod 0 --car 0 --dry-run",
                                     "restore --mod 0 --car 0",
                                     "backups",
                                     "check --mod 0 --car 0",
                                     "render --mod 0 --car 0 --out '" + out.Path() + "/r.wav'"};
  const std::string gone = plain.Path() + "/moved away";
  for (const auto& subcommand : subcommands) {
    SCOPED_TRACE(subcommand);
    fs::remove_all(config.Path() + "/Vornak");
    const test::ProgramRun named =
        RunIn(out.Path(), config.Path(), subcommand + " --sim-folder '" + plain.Path() + "'");
    EXPECT_EQ(named.status, subcommand.starts_with("check") ? 3 : 1) << named.err;
    EXPECT_EQ(named.out, "");
    const std::string voice = "vornak " + subcommand.substr(0, subcommand.find(' ')) + ": ";
    EXPECT_NE(named.err.find(voice + "\"" + plain.Path() +
                             "\" does not hold the simulator's layout (a \"sound/QELTA\" "
                             "folder and a \"Mods/JEX+\" folder)"),
              std::string::npos)
        << named.err;
    EXPECT_EQ(test::ReadAll(plain.Path() + "/sound/readme.txt"), "not the simulator");
    EXPECT_FALSE(fs::exists(plain.Path() + "/vornak-backups"));
    EXPECT_FALSE(fs::exists(out.Path() + "/r.wav"));

    Remember(config, gone);
    const test::ProgramRun none = RunIn(out.Path(), config.Path(), subcommand);
    EXPECT_EQ(none.status, 2) << none.err;
    EXPECT_NE(none.err.find(voice + "the simulator folder remembered from last time, \"" + gone + "\", is gone: "),
              std::string::npos)
        << none.err;
    EXPECT_NE(none.err.find("--sim-folder DIR"), std::string::npos) << none.err;
  }
}

TEST(CliFolderOrder, TheHelpSaysTheOrder) {
  for (const char* args : {"--help", "list --help", "install --help"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun run = test::RunProgram(args);
    EXPECT_EQ(run.status, 0);
    std::string help;  // CLI11 wraps the text: compare it as one line
    for (const char c : run.out)
      if (c != '\n' && c != ' ') help += c;
    EXPECT_NE(help.find("theprogram'sownfolderwhenitholdsthesimulator'slayout,elsethecurrentfolderwhenitdoes,else"
                        "thefolderthewindowprogramremembered"),
              std::string::npos)
        << run.out;
  }
}

}  // namespace
}  // namespace vornak
