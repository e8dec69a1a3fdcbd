/*
 * Runs the real program's install command on fixture folders and checks its exit status, its
 * messages and what it leaves on disk. A test builds a simulator folder, arranges what is special
 * about it, runs the command, then reads stdout, stderr and the files. Dry runs must leave the
 * folder as it was, and one test parses a dry run's printed plan to work out the files a real
 * install must write. The spacing and wording of the program's output are therefore part of what
 * is checked here, and changing them means changing these expectations.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "../loader/install_fixture.h"
#include "loader/options_lines.h"
#include "platform/file_system.h"
#include "run_program.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using CliRun = test::ProgramRun;

// Runs the real program on the fixture's folder.
CliRun Install(const test::SimFolder& sim, const std::string& args, bool with_folder = true) {
  // The arguments are pasted in as they stand, so a value with spaces needs its own quotes; only
  // the folder's path is quoted here.
  return test::RunProgram("install " + args + (with_folder ? " --sim-folder '" + sim.dir.Path() + "'" : ""));
}

// Status 2 is for a command line that cannot be accepted, 1 for an install that was refused or
// stopped, 0 for a finished one.
TEST(CliInstall, ExitStatuses) {
  struct Case {
    const char* what;
    std::string args;
    std::function<void(test::SimFolder&)> arrange;
    int status;
    // Text that stderr must contain. An empty string is found in any text, so the successful row
    // checks nothing through it.
    std::string err_part;
  };
  const auto none = [](test::SimFolder&) {};
  const Case cases[] = {
      {"no arguments", "", none, 2, "vornak install: --mod: required"},
      {"car missing", "--mod 0", none, 2, "--car"},
      {"not a number", "--mod zero --car 0", none, 2, "\"zero\" is not a whole number"},
      {"mod out of range", "--mod 8 --car 0", none, 2, "--mod: must be 0 to 7"},
      {"car out of range", "--mod 0 --car 7", none, 2, "--car: mod 0 has cars 0 to 6"},
      {"unknown option", "--mod 0 --car 0 --loud", none, 2,
       "vornak install: --loud: no such option\nTry 'vornak install --help'.\n"},
      {"car without a profile", "--mod 0 --car 1", none, 1, "does not exist. Nothing was installed."},
      {"mod without an options file", "--mod 1 --car 0", none, 1, "options file"},
      {"missing recording", "--mod 0 --car 0", [](test::SimFolder& s) { fs::remove(s.Source(4)); }, 1,
       "vornak install: the recording of sound 4, \"SOURCE4\", does not exist.\n\nSounds 0 to 3 were copied"},
      {"damaged profile ends the program", "--mod 0 --car 0",
       [](test::SimFolder& s) { s.dir.Write(s.Profile(), "1,2,99999,4,\"a.wav\"\r\n"); }, 1, "is corrupted."},
      {"read-only installed sound", "--mod 0 --car 0",
       [](test::SimFolder& s) { fs::permissions(s.Target(0), fs::perms::owner_read); }, 1, "is read-only"},
      {"install", "--mod 0 --car 0", none, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own folder, because arrange damages it and a run may change it.
    test::SimFolder sim;
    c.arrange(sim);
    const CliRun run = Install(sim, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The file is named as it is on disk.
    std::string err_part = c.err_part;
    // The table is built before any folder exists, so its row for the missing recording holds the
    // placeholder SOURCE4. Its 7 characters are swapped here for the path of this row's folder;
    // the other rows do not contain it and pass through unchanged.
    if (const size_t at = err_part.find("SOURCE4"); at != std::string::npos)
      err_part.replace(at, 7, SpelledOnDisk(sim.Source(4)));
    EXPECT_NE(run.err.find(err_part), std::string::npos) << run.err;
    if (c.status == 0) {
      for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(sim.Target(i)), sim.Recording(i));
      EXPECT_NE(ReadAll(sim.Options()), test::FixtureOptionsText());
      // Without --delete-exe the mod executable has to survive a successful install.
      EXPECT_TRUE(fs::exists(sim.Executable()));
    }
  }
}

TEST(CliInstall, DeleteExeDeletesTheExecutableAndInstalls) {
  test::SimFolder sim;
  const CliRun run = Install(sim, "--mod 0 --car 0 --delete-exe");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(sim.Executable()));
  EXPECT_EQ(ReadAll(sim.Target(6)), sim.Recording(6));
}

TEST(CliInstall, DryRunShowsThePlanAndWritesNothing) {
  test::SimFolder sim;
  // Taken before the run and compared after it, so the executable must still be there although
  // --delete-exe was given.
  const auto before = sim.Snapshot();
  const CliRun run = Install(sim, "--mod 0 --car 0 --dry-run --delete-exe");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sim.Snapshot(), before);
  const std::string& out = run.out;
  EXPECT_NE(out.find("Delete the mod executable\n  " + sim.Executable() + "\n"), std::string::npos) << out;
  for (int i = 0; i < kSlotCount; ++i)
    EXPECT_NE(out.find(sim.Source(i) + "\n     -> " + sim.Target(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(out.find("  2,5000,20000,100,\"rec0.wav\"\n"), std::string::npos) << out;
  // The first entry's data line is line 5 of the fixture.
  EXPECT_NE(out.find("slot 0 Type    00A0D134      5  \"    <data>FFFFFFFF</data>\" -> \"02000000\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("crossfade 10   00A0D1F8"), std::string::npos) << out;
  EXPECT_NE(out.find("39 entries change."), std::string::npos) << out;
}

TEST(CliInstall, DryRunOfAnInstallThatWouldStopSaysSoAndWritesNothing) {
  test::SimFolder sim;
  fs::remove(sim.Source(2));
  const auto before = sim.Snapshot();
  const CliRun run = Install(sim, "--mod 0 --car 0 --dry-run --delete-exe");
  // A dry run reports the status the install would end with. The plan still goes to stdout with
  // the missing recording marked, and the reason goes to stderr.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(sim.Snapshot(), before);
  EXPECT_NE(run.out.find(sim.Source(2) + "   (missing)"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("vornak install: the recording of sound 2, \""), std::string::npos) << run.err;
}

// The dry run reads the options file as the install does: a stray LF before the first
// key is part of its line, and the data line is still the fifth.
TEST(CliInstall, DryRunSplitsTheOptionsFileAtItsOwnLineEnd) {
  const std::string crlf = test::FixtureOptionsText();
  std::string stray = crlf, lf_only = crlf;
  stray.insert(stray.find("address=\"00A0D134\""), "\n");
  // Each pass removes one CR, so the search from the start ends once no CR LF pair is left.
  for (size_t at; (at = lf_only.find("\r\n")) != std::string::npos;) lf_only.replace(at, 2, "\n");
  const struct {
    const char* what;
    std::string text;
    const char* line_end;
  } cases[] = {{"CR LF with a stray LF in a key line", stray, "CR LF"}, {"LF only", lf_only, "LF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    sim.dir.Write(sim.Options(), c.text);
    const CliRun run = Install(sim, "--mod 0 --car 0 --dry-run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  its lines end with " + std::string(c.line_end) + ", and keep it\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("slot 0 Type    00A0D134      5  \"    <data>FFFFFFFF</data>\" -> \"02000000\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("39 entries change."), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(sim.Options()), c.text);
  }
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the dry run prints is what the install then writes: the profile's lines, and
// for the options file each changed data line at its line number and nothing else.
TEST(CliInstall, InstallWritesWhatTheDryRunShowed) {
  const std::string crlf = test::FixtureOptionsText();
  std::string lf_twice = crlf;
  for (size_t at; (at = lf_twice.find("\r\n")) != std::string::npos;) lf_twice.replace(at, 2, "\n");
  // A second copy of the first entries, whose data lines the patch must leave alone,
  // and an entry that already holds its value.
  lf_twice += lf_twice.substr(lf_twice.find("  <patch"), 400);
  lf_twice.replace(lf_twice.find("FFFFFFFF"), 8, "02000000");
  const struct {
    const char* what;
    std::string options;
  } cases[] = {{"the fixture", crlf}, {"LF, an entry twice, one already holding its value", lf_twice}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    sim.dir.Write(sim.Options(), c.options);
    const CliRun dry = Install(sim, "--mod 0 --car 0 --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.err;
    const auto out = OutputLines(dry.out);

    std::vector<std::string> shown_profile;
    auto at = std::find_if(out.begin(), out.end(),
                           [&](const std::string& line) { return line.starts_with("Write the profile " + sim.Profile()); });
    ASSERT_NE(at, out.end()) << dry.out;
    // The profile's lines are printed with an indent of two spaces, which is cut off here; the
    // first line without it ends the block.
    for (++at; at != out.end() && at->starts_with("  "); ++at) shown_profile.push_back(at->substr(2));
    EXPECT_EQ(shown_profile.size(), 7u);

    // Captures the line number, the old line and the new one. A row ending in 5  "
    // <data>FFFFFFFF</data>" -> "02000000" gives 5 and 02000000 as the first and third groups.
    const std::regex row(R"re(^  .+  [0-9A-F]{8} +([0-9]+)  "(.*)" -> "(.*)"$)re");
    std::vector<std::pair<size_t, std::string>> changes;
    for (const auto& line : out)
      if (std::smatch m; std::regex_match(line, m, row)) changes.emplace_back(std::stoul(m[1]), m[3]);
    // All 39 entries of the fixture change; with one already holding its value 38 are left, so
    // this bound fits both cases.
    EXPECT_GE(changes.size(), 38u) << dry.out;
    EXPECT_NE(dry.out.find(std::to_string(changes.size()) + " entries change"), std::string::npos) << dry.out;

    const CliRun run = Install(sim, "--mod 0 --car 0");
    ASSERT_EQ(run.status, 0) << run.err;
    // The profile is compared without its line ends, as the printed plan does not show them.
    EXPECT_EQ(SplitLines(ReadAll(sim.Profile())), shown_profile);
    OptionsFileContent expected = SplitOptionsFile(c.options);
    for (const auto& [number, text] : changes) expected.lines.at(number - 1) = text;
    EXPECT_EQ(ReadAll(sim.Options()), JoinOptionsLines(expected));
  }
}

TEST(CliInstall, DeleteExeThatStopsBeforeItsFirstCopySaysTheExecutableWasDeleted) {
  test::SimFolder sim;
  fs::remove(sim.Source(0));
  // The dry run has to come first: the real run below deletes the executable that this one must
  // leave in place.
  const CliRun dry = Install(sim, "--mod 0 --car 0 --delete-exe --dry-run");
  EXPECT_EQ(dry.status, 1);
  EXPECT_TRUE(fs::exists(sim.Executable()));
  EXPECT_NE(dry.out.find("stop at sound 0: the mod executable would be deleted"), std::string::npos) << dry.out;

  const CliRun run = Install(sim, "--mod 0 --car 0 --delete-exe");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(sim.Executable()));
  EXPECT_NE(run.err.find("vornak install: the recording of sound 0, \""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The mod executable \"" + sim.Executable() + "\" was deleted; nothing else was changed."),
            std::string::npos)
      << run.err;
  // The usual closing words would be untrue here, since the executable has already gone when the
  // missing recording stops the install.
  EXPECT_EQ(run.err.find("Nothing was installed."), std::string::npos) << run.err;
  for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(sim.Target(i)), sim.OldSound(i)) << i;
}

}  // namespace
}  // namespace vornak
