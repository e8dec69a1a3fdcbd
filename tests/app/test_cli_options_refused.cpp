// The real program on a demo folder whose options file the patch cannot place with
// certainty: the install and its dry run are refused, and no file changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "loader/options_lines.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// The demo generator is built beside the program.
std::string MakeDemo(const std::string& folder) {
  const std::string tool = (fs::path(VORNAK_EXE).parent_path() / "vornak_make_demo").string();
  if (!fs::exists(tool)) return "build vornak_make_demo: " + tool + " is missing";
  const int status = std::system(("'" + tool + "' '" + folder + "' >/dev/null").c_str());
  return status == 0 ? "" : "vornak_make_demo " + folder + " failed";
}

struct RefusedCase {
  std::string name;
  // Rewrites the demo's options file; returns the parts the refusal must name.
  std::function<std::vector<std::string>(std::string& text)> damage;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

class CliOptionsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CliOptionsRefused, InstallAndDryRunExitOneAndChangeNoFile) {
  test::TempDir dir;
  const std::string sim = dir.Path() + "/sim";
  ASSERT_EQ(MakeDemo(sim), "");
  const std::string options = OptionsFilePath(sim, 0);
  std::string text = test::ReadAll(options);
  ASSERT_FALSE(text.empty());
  const std::vector<std::string> parts = GetParam().damage(text);
  dir.Write(options, text);
  const auto before = test::WholeTree(sim);

  for (const char* extra : {"", " --dry-run"}) {
    SCOPED_TRACE(*extra ? "dry run" : "install");
    const test::ProgramRun run = test::RunProgram("install --mod 0 --car 0 --sim-folder '" + sim + "'" + extra);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    for (const std::string& part : parts)
      EXPECT_NE(run.err.find(part), std::string::npos) << part << " in: " << run.err;
    EXPECT_NE(run.err.find("Nothing was installed."), std::string::npos) << run.err;
    EXPECT_EQ(test::WholeTree(sim), before);
  }
}

std::vector<RefusedCase> Cases() {
  return {
      // The slot 1 MinRpm entry's address, description and data lines end in LF in a
      // CR LF file: split as one line, two lines below it is the next entry's address.
      {"EntryInLfInACrLfFile",
       [](std::string& text) {
         const std::vector<std::string> lines = SplitLines(text);
         size_t k = 0;
         while (k < lines.size() && lines[k].find("00A0D14C") == std::string::npos) ++k;
         text.clear();
         for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i >= k && i < k + 3 ? "\n" : "\r\n");
         return std::vector<std::string>{"cannot be patched", "00A0D14C", "slot 1 MinRpm",
                                         "line " + std::to_string(k + 1), "an LF"};
       }},
      {"Utf16WithoutByteOrderMark",
       [](std::string& text) {
         std::string wide;
         for (char c : text) wide += std::string{c, '\0'};
         text = wide;
         return std::vector<std::string>{"UTF-16"};
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, CliOptionsRefused, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornak
