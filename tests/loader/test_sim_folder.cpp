#include "loader/sim_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void MakeLayout(const std::string& folder, const char* sound = "sound/QELTA", const char* mods = "Mods/JEX+") {
  fs::create_directories(folder + "/" + sound);
  fs::create_directories(folder + "/" + mods);
}

TEST(SimFolder, LayoutInAnyCase) {
  test::TempDir dir;
  const std::string exact = dir.Path() + "/exact", upper = dir.Path() + "/upper", half = dir.Path() + "/half";
  MakeLayout(exact);
  MakeLayout(upper, "SOUND/qelta", "MODS/jex+");
  fs::create_directories(half + "/sound/QELTA");
  dir.Write("half/Mods/JEX+", "a file, not a folder");
  EXPECT_TRUE(HoldsSimulatorLayout(exact));
  EXPECT_TRUE(HoldsSimulatorLayout(exact + "/"));
  EXPECT_TRUE(HoldsSimulatorLayout(upper));
  EXPECT_FALSE(HoldsSimulatorLayout(half));
  EXPECT_FALSE(HoldsSimulatorLayout(dir.Path() + "/missing"));
  EXPECT_FALSE(HoldsSimulatorLayout(""));
}

TEST(SimFolder, ChoiceOrder) {
  test::TempDir dir;
  const std::string program = dir.Path() + "/program", remembered = dir.Path() + "/remembered";
  fs::create_directories(program);
  MakeLayout(remembered);
  const std::string sim = dir.Path() + "/sim";
  MakeLayout(sim);
  const struct {
    const char* what;
    std::string given, program, remembered, expected;
  } cases[] = {
      {"--sim-folder wins", "/given", sim, remembered, "/given"},
      {"the program's folder when it holds the layout", "", sim, remembered, sim},
      {"else the remembered folder", "", program, remembered, remembered},
      {"a remembered folder that no longer holds the layout: ask", "", program, program, ""},
      {"nothing known: ask", "", program, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseSimFolder(c.given, c.program, c.remembered), c.expected);
  }
}

TEST(SimFolder, FindsInstallationsUnderWinePrefixes) {
  test::TempDir dir;
  const std::string prefix = dir.Path() + "/prefix", home = dir.Path() + "/home";
  MakeLayout(prefix + "/drive_c/Games/Old Racer");
  MakeLayout(home + "/.wine/drive_c/Program Files/Sim", "Sound/Qelta", "MODS/JEX+");
  MakeLayout(home + "/.wine/drive_c/a/b/c/d/e/too deep");
  MakeLayout(home + "/.wine/drive_c/.hidden/Sim");
  const auto roots = WineDriveRoots(prefix.c_str(), home.c_str());
  ASSERT_EQ(roots, (std::vector<std::string>{prefix + "/drive_c", home + "/.wine/drive_c"}));
  EXPECT_EQ(WineDriveRoots(nullptr, (dir.Path() + "/nobody").c_str()), std::vector<std::string>{});
  EXPECT_EQ(FindSimulatorFolders(roots, 4, 1000ms),
            (std::vector<std::string>{prefix + "/drive_c/Games/Old Racer", home + "/.wine/drive_c/Program Files/Sim"}));
  EXPECT_EQ(FindSimulatorFolders(roots, 4, 0ms), std::vector<std::string>{});  // the budget is honoured
}

}  // namespace
}  // namespace vornak
