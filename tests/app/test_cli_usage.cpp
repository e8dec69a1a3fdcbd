// Every usage error in one voice: one line that names the option and what it takes, then
// where the help is, exit status 2, nothing on stdout and the folder untouched. The help
// reads as prose: plain metavariables, the ranges said in words.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "../loader/install_fixture.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

// Each row is run as its own program call and checked on status, the whole of stderr and stdout.
// All rows share one simulator folder, which works because no row may write to it: a row that did
// would change what the later rows start from. The checks are EXPECTs, so one wrong row does not
// stop the others from being tried.
TEST(CliUsage, EachUsageErrorIsOneLineNamingTheOptionThenWhereTheHelpIs) {
  test::SimFolder sim;
  // Starts with a space so that it can be appended straight to a row's arguments.
  const std::string folder = " --sim-folder '" + sim.dir.Path() + "'";
  // The output path lies inside the simulator folder on purpose: a render that went ahead despite
  // its bad option would leave out.wav there, and the tree comparison at the end would show it.
  const std::string render = "render --mod 0 --car 0 --out '" + sim.dir.Path() + "/out.wav'" + folder;
  // Already names a mod and a car, so in a row that appends one bad option, that option is the
  // only thing to refuse, not a missing number.
  const std::string install = "install --mod 0 --car 0" + folder;
  const struct {
    std::string args;
    // Also the prefix of the refusal itself, so it is written in full with "vornak" in front. It
    // is not always the subcommand typed: the --choose-sim-folder rows name list, yet expect plain
    // "vornak".
    std::string help;  // the command of the "Try" line
    // Without a newline at its end; the comparison below adds it.
    std::string line;  // the refusal, after "vornak SUBCOMMAND: " (or "vornak: ")
  } cases[] = {
      // Words CLI11 does not know.
      {"frobnicate", "vornak",
       "\"frobnicate\": no such subcommand; it is one of list, install, restore, backups, render, check, export, "
       "import, tune, loop or propose"},
      {"--frobnicate", "vornak", "--frobnicate: no such option"},
      {"list --verbose" + folder, "vornak list", "--verbose: no such option"},
      {"list -v" + folder, "vornak list", "-v: no such option"},
      {"list --verbose=yes" + folder, "vornak list", "--verbose: no such option"},
      {"list extra" + folder, "vornak list", "\"extra\": list takes options only"},
      {"list install" + folder, "vornak list", "\"install\": list takes options only"},
      // An option without its value, twice, or missing.
      {"list --sim-folder", "vornak list", "--sim-folder: needs a value: a folder"},
      {"restore --mod 0 --car 0" + folder + " --backup", "vornak restore",
       "--backup: needs a value: a backup's id (the first column of vornak backups)"},
      {"install" + folder, "vornak install", "--mod: required: a mod number (the first column of vornak list)"},
      {"install --mod 0" + folder, "vornak install",
       "--car: required: a car number (the fourth column of vornak list)"},
      {"render --mod 0 --car 0" + folder, "vornak render",
       "--out: required: a file to write, or - for standard output"},
      {"export --mod 0 --car 0" + folder, "vornak export", "--out: required: a file to write, or - for standard output"},
      {"import --mod 0 --car 0" + folder, "vornak import", "archive: required: an archive to import"},
      {"import a.zip b.zip --mod 0 --car 0" + folder, "vornak import", "\"b.zip\": import takes one FILE and options"},
      {"import a.zip --mod 0 --car 0 --keep-backups 0" + folder, "vornak import", "--keep-backups: must be 1 or more"},
      {install + " --mod 1", "vornak install", "--mod: given more than once; it takes one value"},
      {render + " --seconds 1 --seconds 2", "vornak render", "--seconds: given more than once; it takes one value"},
      {install + " --dry-run=maybe", "vornak install", "--dry-run: takes no value"},
      // A value outside what the option takes.
      {install + " --keep-backups 0", "vornak install", "--keep-backups: must be 1 or more"},
      {install + " --keep-backups many", "vornak install", "--keep-backups: \"many\" is not a whole number"},
      {render + " --seconds 0", "vornak render", "--seconds: must be more than 0"},
      {render + " --seconds -1", "vornak render", "--seconds: must be more than 0"},
      {render + " --seconds 1e9", "vornak render", "--seconds: must be at most 86400"},
      {render + " --seconds nan", "vornak render", "--seconds: \"nan\" is not a number"},
      {render + " --seconds 2s", "vornak render", "--seconds: \"2s\" is not a number"},
      {render + " --from fast", "vornak render", "--from: \"fast\" is not a number"},
      {render + " --to inf", "vornak render", "--to: \"inf\" is not a number"},
      {render + " --throttle sideways", "vornak render", "--throttle: must be on or off, not \"sideways\""},
      {render + " --rate 5", "vornak render", "--rate: must be 8000 to 192000"},
      {render + " --rate 99999999999999999999", "vornak render", "--rate: must be 8000 to 192000"},
      {render + " --rate 44.1", "vornak render", "--rate: \"44.1\" is not a whole number"},
      {render + " --threads -1", "vornak render", "--threads: must be 0 or more"},
      {render + " --limiter maybe", "vornak render", "--limiter: must be on or off, not \"maybe\""},
      {render + " --limiter on --threads 2", "vornak render",
       "--threads: with --limiter on, every slot is mixed on one thread: it takes 0 or 1"},
      {"render --mod 0 --car 0 --out ''" + folder, "vornak render",
       "--out: must name a file, or - for standard output"},
      // The subcommands' own checks, in the same voice.
      {"check --mod 0 --car 7" + folder, "vornak check", "--car: mod 0 has cars 0 to 6"},
      {"backups --mod 0" + folder, "vornak backups", "--mod and --car go together"},
      {"backups --car 0" + folder, "vornak backups", "--mod and --car go together"},
      {"--choose-sim-folder list" + folder, "vornak",
       "--choose-sim-folder: only for the window program; give it without a subcommand (and --sim-folder DIR to a "
       "subcommand)"},
      {"list --choose-sim-folder" + folder, "vornak",
       "--choose-sim-folder: only for the window program; give it without a subcommand (and --sim-folder DIR to a "
       "subcommand)"},
  };
  // Taken once the fixture exists and before the first run, so the fixture's own files do not
  // count as differences.
  const auto before = test::WholeTree(sim.dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const test::ProgramRun run = test::RunProgram(c.args);
    EXPECT_EQ(run.status, 2);
    // Equality, not a search, so an extra line or a missing last newline fails too. For "list -v"
    // the whole of stderr must be "vornak list: -v: no such option", a newline, "Try 'vornak list
    // --help'." and a newline.
    EXPECT_EQ(run.err, c.help + ": " + c.line + "\nTry '" + c.help + " --help'.\n");
    EXPECT_EQ(run.out, "");
  }
  // Compared once for all rows. A failure here lies outside the loop's trace, so it lists what
  // changed but not which row did it.
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim.dir.Path()), before), "");
}

// Needs no simulator folder: no row passes one, and help must still exit with 0. Each help text is
// checked for line width as printed, then for its phrases with the wrapping undone, then for
// leftovers of the parser's own notation.
TEST(CliUsage, HelpShowsPlainMetavariablesAndSaysRangesInWords) {
  const struct {
    std::string args;
    // The space that ends a part such as "--sim-folder DIR " matters: it proves the metavariable
    // stops there with nothing attached. The four backslashes in the list row are two in the help
    // as printed.
    std::vector<std::string> parts;  // what the help says, each on its option's line
  } cases[] = {
      {"--help", {"--sim-folder DIR ", "Exit status: 0 on success; 1 when the subcommand failed; 2 for"}},
      {"list --help", {"--sim-folder DIR ", "mod, mod_label, mod_folder, car", "a backslash is \\\\"}},
      {"install --help", {"--mod M (required) ", "--keep-backups N ", "1 or more (default 20)"}},
      {"restore --help", {"--backup ID ", "--dry-run "}},
      {"backups --help", {"bytes_stored", "both or neither"}},
      {"render --help",
       {"--throttle on|off ", "--rate HZ ", "8000 to 192000 (default 48000)", "--seconds S ",
        "more than 0 and at most 86400 seconds (default 10)", "- writes it to standard output", "--limiter on|off ",
        "(default off: the file is the mix's exact sum"}},
      {"check --help", {"1 when one is flagged; 3 when the check could not be made"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const test::ProgramRun run = test::RunProgram(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Every line fits 80 columns; a phrase is looked for as read, across the wrapping.
    std::istringstream lines(run.out);
    // getline drops the newline, so a line of exactly 80 passes. The size is in bytes, so a
    // character outside ASCII would count as more than one column.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // A newline and the indent after it become one space, so "at most" at the end of one line and
    // "86400 seconds" on the next read as "at most 86400 seconds". Runs of spaces within a line
    // stay, so a part cannot reach from an option across wider column padding into its
    // description.
    const std::string read = std::regex_replace(run.out, std::regex("\n *"), " ");
    // Searches the joined text but prints the help as it came out, so a failure shows the real
    // layout. The parts may occur in any order.
    for (const std::string& part : c.parts) EXPECT_NE(read.find(part), std::string::npos) << part << "\n" << run.out;
    // CLI11's own annotations of a check, none of them prose.
    for (const char* annotation : {":{", ":INT", ":POSITIVE", ":NONNEGATIVE", " in [", "Needs:", "REQUIRED"})
      EXPECT_EQ(run.out.find(annotation), std::string::npos) << annotation << "\n" << run.out;
  }
}

}  // namespace
}  // namespace vornak
