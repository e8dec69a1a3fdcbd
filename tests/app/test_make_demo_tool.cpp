#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

int MakeDemo(const std::string& args) {
  const std::string command = std::string("'") + VORNAK_MAKE_DEMO + "' " + args + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The demo writer never writes into someone's folder by mistake: only a new or empty
// folder, or one it is told to replace; a refusal changes nothing.
TEST(MakeDemoTool, WritesOnlyIntoANewOrEmptyFolderUnlessToldToReplace) {
  const struct {
    const char* what;
    void (*prepare)(const test::TempDir& dir);  // the target is dir/sim
    const char* options;
    int status;
    bool written;
  } cases[] = {
      {"a new folder", [](const test::TempDir&) {}, "", 0, true},
      {"an empty folder", [](const test::TempDir& d) { fs::create_directory(d.Path() + "/sim"); }, "", 0, true},
      {"a folder with a file", [](const test::TempDir& d) { d.Write("sim/notes.txt", "mine"); }, "", 1, false},
      {"a file in its place", [](const test::TempDir& d) { d.Write("sim", "mine"); }, "", 1, false},
      {"a folder with a file, replaced", [](const test::TempDir& d) { d.Write("sim/notes.txt", "mine"); },
       "--replace ", 0, true},
      {"an unknown option", [](const test::TempDir&) {}, "--frob ", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.prepare(dir);
    const auto before = test::WholeTree(dir.Path());
    EXPECT_EQ(MakeDemo(std::string(c.options) + "'" + dir.Path() + "/sim'"), c.status);
    EXPECT_EQ(fs::exists(dir.Path() + "/sim/sound/QELTA"), c.written);
    if (!c.written) {
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(dir.Path()), before), "");
    }
    if (fs::exists(dir.Path() + "/sim/notes.txt")) {
      EXPECT_EQ(test::ReadAll(dir.Path() + "/sim/notes.txt"), "mine");  // another's file is kept
    }
  }
}

}  // namespace
}  // namespace vornak
