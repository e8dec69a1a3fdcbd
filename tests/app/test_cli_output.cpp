// What a script can rely on from the command line's output: a report that could not be
// written is a failure with its reason; a reader that stops early ends the program
// without a word; tab-separated fields read back to the bytes they stand for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../loader/install_fixture.h"
#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);) parts.push_back(part);
  return parts;
}

// A field as a script reads it back: \\ is a backslash, \xNN the byte NN.
std::string Unescaped(const std::string& field) {
  std::string bytes;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes += field[i];
    } else if (field.compare(i, 2, "\\\\") == 0) {
      bytes += '\\';
      ++i;
    } else if (field.compare(i, 2, "\\x") == 0 && i + 3 < field.size()) {
      bytes += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      ADD_FAILURE() << "a backslash that escapes nothing in " << field;
    }
  }
  return bytes;
}

std::string MakeDemo(const std::string& folder) {
  EXPECT_EQ(std::system(("'" VORNAK_MAKE_DEMO "' '" + folder + "' >/dev/null").c_str()), 0);
  return folder;
}

TEST(CliOutput, AReportThatCannotBeWrittenIsAFailureWithItsReason) {
  test::TempDir dir;
  const std::string sim = MakeDemo(dir.Path() + "/sim");
  const std::string on = " --sim-folder '" + sim + "'";
  const std::string car = " --mod 0 --car 0" + on;
  const struct {
    std::string args;
    int failed_status;  // check's own status for a check it could not finish
  } commands[] = {
      {"list" + on, 1},
      {"backups" + on, 1},
      {"check" + car, 3},
      {"install --dry-run" + car, 1},
      {"render --seconds 0.2 --out -" + car, 1},
      {"--help", 1},
      {"--version", 1},
      {"render --help", 1},
  };
  const struct {
    const char* stdout_to;
    const char* reason;
  } outputs[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.args);
    // Written where it can be, the same command succeeds.
    const test::ProgramRun fine = test::RunProgram(c.args);
    ASSERT_EQ(fine.status, 0) << fine.err;
    ASSERT_NE(fine.out, "");
    for (const auto& o : outputs) {
      SCOPED_TRACE(o.stdout_to);
      const test::ProgramRun run = test::RunProgram(c.args, "", VORNAK_EXE, o.stdout_to);
      EXPECT_EQ(run.status, c.failed_status);
      // Once, last, after whatever else the command says on stderr.
      // In the subcommand's name when one ran; the help and the version are the program's.
      const std::string voice = c.args.find(" --help") == std::string::npos && !c.args.starts_with("--")
                                    ? "vornak " + c.args.substr(0, c.args.find(' '))
                                    : "vornak";
      EXPECT_EQ(run.err, fine.err + voice + ": write error: " + o.reason + "\n");
    }
  }
}

// A reader that stops early (head) ends the program on SIGPIPE, silently, as it always
// has; the render's temporary copy goes with it.
TEST(CliOutput, AReaderThatStopsEarlyEndsTheProgramWithoutAWord) {
  test::TempDir dir, tmp;
  const std::string sim = MakeDemo(dir.Path() + "/sim");
  // Three seconds of 48 kHz stereo: far more than a pipe holds.
  const std::string command = "'" VORNAK_EXE "' render --mod 0 --car 0 --seconds 3 --out - --sim-folder '" + sim + "'";
  const std::string err = dir.Path() + "/err", status = dir.Path() + "/status";
  ASSERT_EQ(std::system(("{ TMPDIR='" + tmp.Path() + "' " + command + " 2>'" + err + "' </dev/null; echo $? >'" +
                         status + "'; } | head -c 44 >/dev/null")
                            .c_str()),
            0);
  EXPECT_EQ(test::ReadAll(status), "141\n");  // 128 + SIGPIPE
  EXPECT_EQ(test::ReadAll(err), "");
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

// Names may hold any byte. Each field of list and check reads back to its bytes, and two
// different names never print the same (a tab, and a backslash followed by "x09").
TEST(CliOutput, TabSeparatedFieldsReadBackToTheirBytes) {
  const struct {
    std::string name;     // the simulator folder's own name
    std::string printed;  // as its fields show it
  } names[] = {
      {"tab\there", "tab\\x09here"},
      {"back\\x09slash", "back\\\\x09slash"},
      {"back\\slash", "back\\\\slash"},
      {"line\nbreak", "line\\x0abreak"},
      {"carriage\rreturn", "carriage\\x0dreturn"},
      {"not \xff UTF-8", "not \\xff UTF-8"},
      {"cut \xc3 short", "cut \\xc3 short"},
      {"esc \x1b[31m", "esc \\x1b[31m"},
      {"next line \xc2\x85", "next line \\xc2\\x85"},  // a C1 control, valid UTF-8
      {"Sch\u00e4fer", "Sch\u00e4fer"},                // printable UTF-8 is itself
  };
  test::SimFolder fixture;
  for (const auto& n : names) {
    SCOPED_TRACE(n.printed);
    test::TempDir dir;
    const std::string sim = dir.Path() + "/" + n.name;
    fs::copy(fixture.dir.Path(), sim, fs::copy_options::recursive);
    const std::string printed_sim = dir.Path() + "/" + n.printed;

    const test::ProgramRun list = test::RunProgram("list --sim-folder '" + sim + "'");
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> rows = Split(list.out, '\n');
    ASSERT_EQ(rows.size(), 82u);  // a line break in a name breaks no line
    const std::vector<std::string> car = Split(rows[1], '\t');
    ASSERT_EQ(car.size(), 8u);
    EXPECT_EQ(car[7], printed_sim + "/sound/QELTA/Ostara67/Arlet/qelta.ini");
    EXPECT_EQ(Unescaped(car[7]), ProfilePath(fixture.paths, 0, 0).replace(0, fixture.dir.Path().size(), sim));

    const test::ProgramRun check = test::RunProgram("check --mod 0 --car 0 --sim-folder '" + sim + "'");
    const std::vector<std::string> lines = Split(check.out, '\n');
    ASSERT_EQ(lines.size(), 8u) << check.out << check.err;
    const std::vector<std::string> slot0 = Split(lines[1], '\t');
    ASSERT_EQ(slot0.size(), 20u) << lines[1];
    EXPECT_EQ(Unescaped(slot0[1]), fixture.Source(0).replace(0, fixture.dir.Path().size(), sim));
  }
}

}  // namespace
}  // namespace vornak
