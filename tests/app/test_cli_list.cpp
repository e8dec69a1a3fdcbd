/*
 * Runs the vornak program against temporary simulator folders and checks what its list command,
 * help and version print, and with which exit status. Each test builds its folder first, passes
 * the path inside single quotes in one argument string, and then compares status, standard output
 * and standard error. The listing is read as tab-separated rows under a header, so row and column
 * positions are part of what the tests fix.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

using ListRun = test::ProgramRun;

ListRun Vornak(const std::string& args) { return test::RunProgram(args); }

// An empty field between two tabs is kept, but one after the last tab is dropped: "a\t\tb" gives
// three fields, "a\t" only one. A row with an empty last column would therefore fail the count of
// eight.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

TEST(CliList, PrintsEveryCarWithWhetherItsProfileExists) {
  test::TempDir sim;
  sim.Write("sound/QELTA/Ostara67/Bramlet/qelta.ini", "x");
  sim.Write("sound/QELTA/KestrelCadet/qelta.ini", "x");  // the mod folder's own profile serves every car
  std::filesystem::create_directories(sim.Path() + "/Mods/JEX+");
  const ListRun run = Vornak("list --sim-folder '" + sim.Path() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(run.out);
  for (std::string line; std::getline(in, line);) rows.push_back(Fields(line));
  // Fatal on a mismatch, because the checks below index rows 0 and 2 directly.
  ASSERT_EQ(rows.size(), 82u);  // header + 81 cars
  EXPECT_EQ(rows[0], (std::vector<std::string>{"mod", "mod_label", "mod_folder", "car", "car_label", "chassis_folder",
                                               "profile", "profile_path"}));
  int yes = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8u) << i;
    yes += rows[i][6] == "yes";
  }
  // One car finds the Bramlet profile; the single KestrelCadet file counts nine times, once for
  // each car it serves.
  EXPECT_EQ(yes, 1 + 9);
  // Row 0 is the header and cars count from 0, so row 2 holds car 1.
  EXPECT_EQ(rows[2][3], "1");
  EXPECT_EQ(rows[2][6], "yes");
  EXPECT_EQ(rows[2][7], sim.Path() + "/sound/QELTA/Ostara67/Bramlet/qelta.ini");
}

TEST(CliList, RefusesABadSimulatorFolder) {
  test::TempDir dir;
  const std::string file = dir.Write("plain.txt", "x");
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"list --sim-folder '" + dir.Path() + "/missing'",
       "vornak list: --sim-folder: \"" + dir.Path() + "/missing\" is not a folder\nTry 'vornak list --help'.\n"},
      {"list --sim-folder '" + file + "'",
       "vornak list: --sim-folder: \"" + file + "\" is not a folder\nTry 'vornak list --help'.\n"},
      {"list --sim-folder", "vornak list: --sim-folder: needs a value: a folder\nTry 'vornak list --help'.\n"},
      {"list --verbose", "vornak list: --verbose: no such option\nTry 'vornak list --help'.\n"},
      {"--sim-folder '" + file + "'", "vornak: --sim-folder: \"" + file + "\" is not a folder\nTry 'vornak --help'.\n"},
      {"--frobnicate", "vornak: --frobnicate: no such option\nTry 'vornak --help'.\n"},
  };
  // Standard error is compared whole: the command named in the message and in its help hint is
  // "vornak list" when the bad option follows the subcommand, and plain "vornak" without one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ListRun run = Vornak(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(CliHelp, HelpAndVersionAnswerOnStdoutAndExitZero) {
  const struct {
    std::string args;
    std::string out_part;
  } cases[] = {
      {"--help", "Usage: vornak [OPTIONS] [SUBCOMMAND]"},
      {"--version", "vornak 1."},
      {"list --help", "Usage: vornak list [OPTIONS]"},
      {"install --help", "--dry-run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ListRun run = Vornak(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(CliList, SimFolderIsAcceptedBeforeAndAfterTheSubcommand) {
  test::TempDir sim;
  sim.Write("sound/QELTA/Ostara67/Bramlet/qelta.ini", "x");
  std::filesystem::create_directories(sim.Path() + "/Mods/JEX+");
  const ListRun after = Vornak("list --sim-folder '" + sim.Path() + "'");
  const ListRun before = Vornak("--sim-folder '" + sim.Path() + "' list");
  // Both statuses are checked too, since two failed runs with empty output would compare equal.
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out, after.out);
}

}  // namespace
}  // namespace vornak
