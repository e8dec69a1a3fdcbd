#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "tree.h"

namespace vornak {
namespace {

std::string MakeDemo(const std::string& folder) {
  const std::string command = std::string("'") + VORNAK_MAKE_DEMO + "' '" + folder + "' >/dev/null";
  return std::system(command.c_str()) == 0 ? "" : "vornak_make_demo failed";
}

std::string Quote(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += " '" + arg + "'";
  return line;
}

// The library the tests call and the program a user runs are one command line: over a
// session of a user's commands on two copies of the demo folder, each gives the same
// status, the same output and leaves the same files.
TEST(CliInProcess, EachCommandDoesWhatTheRealProgramDoes) {
  test::TempDir dir;
  const std::string in_process = dir.Path() + "/a", program = dir.Path() + "/b";
  ASSERT_EQ(MakeDemo(in_process), "");
  ASSERT_EQ(MakeDemo(program), "");
  const std::vector<std::vector<std::string>> session = {
      {"list"},
      {"check", "--mod", "1", "--car", "2"},
      {"propose", "--mod", "1", "--car", "2", "--cylinders", "6"},
      {"install", "--mod", "1", "--car", "2", "--dry-run"},
      {"install", "--mod", "1", "--car", "2"},
      {"install", "--mod", "4", "--car", "3", "--delete-exe"},
      {"restore", "--mod", "4", "--car", "3", "--dry-run"},
      {"install", "--mod", "9", "--car", "0"},  // not in the catalog: a usage error
      {"render", "--mod", "1", "--car", "2", "--seconds", "0"},
  };
  // The folder's name, and a backup's id and time, are the only words that may differ.
  const auto local = [&](std::string text, const std::string& folder) {
    for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "SIM");
    text = std::regex_replace(text, std::regex(R"(\d{8}T\d{6}\.\d{6}Z)"), "ID");
    return std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"), "TIME");
  };
  for (const auto& args : session) {
    SCOPED_TRACE(Quote(args));
    std::vector<std::string> with_folder = args;
    with_folder.insert(with_folder.end(), {"--sim-folder", in_process});
    const test::ProgramRun library = test::RunInProcess(with_folder);
    const test::ProgramRun real = test::RunProgram(Quote(args) + " --sim-folder '" + program + "'");
    EXPECT_EQ(library.status, real.status) << library.err << real.err;
    EXPECT_EQ(local(library.out, in_process), local(real.out, program));
    EXPECT_EQ(local(library.err, in_process), local(real.err, program));
  }
  // The backup store holds times and ids; the simulator's own files must agree byte for byte.
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(in_process, false),
                                  test::WholeTree(program, false)),
            "");
}

}  // namespace
}  // namespace vornak
