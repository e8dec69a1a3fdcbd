/*
 * Checks how a simulator folder is recognised, how one is chosen at the start, and how
 * installations are found in Wine prefixes. Each test builds its own folder tree in a temporary
 * directory, with MakeLayout turning a folder into something that passes for a simulator. The
 * search runs in two steps: WineDriveRoots lists the drive folders, then FindSimulatorFolders
 * walks them within a depth and a time limit. Results are compared as exact spellings, mostly in
 * order, so links and duplicates show up as differences.
 */
#include "loader/sim_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates both folders with their parents, so the simulator's own folder need not exist. The two
// defaults are the spelling the layout is known by; tests pass others to vary the letter case.
void MakeLayout(const std::string& folder, const char* sound = "sound/QELTA", const char* mods = "Mods/JEX+") {
  fs::create_directories(folder + "/" + sound);
  fs::create_directories(folder + "/" + mods);
}

TEST(SimFolder, LayoutInAnyCase) {
  test::TempDir dir;
  const std::string exact = dir.Path() + "/exact", upper = dir.Path() + "/upper", half = dir.Path() + "/half";
  MakeLayout(exact);
  // On a file system that tells case apart, the default spellings do not exist here, so a plain
  // path lookup would miss this layout.
  MakeLayout(upper, "SOUND/qelta", "MODS/jex+");
  fs::create_directories(half + "/sound/QELTA");
  // The second name is present but is a regular file, so a check for mere existence would wrongly
  // accept this folder.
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
  const std::string plain = dir.Path() + "/plain";  // a folder without the layout
  fs::create_directories(plain);
  const std::string program = dir.Path() + "/program", current = dir.Path() + "/current",
                    remembered = dir.Path() + "/remembered", gone = dir.Path() + "/gone";
  // The folder named by gone is never created, which sets it apart from plain, a folder that
  // exists without the layout.
  for (const auto& sim : {program, current, remembered}) MakeLayout(sim);
  using S = SimFolderSource;
  // Going down the rows, each higher choice is emptied or replaced by plain, so the next one has
  // to win. A given folder is taken unchecked. A remembered folder that fails is reported in
  // remembered_gone with an empty folder and source None, so the caller can tell it from nothing
  // remembered.
  const struct {
    const char* what;
    std::string given, program, current, remembered;
    std::string expected;
    SimFolderSource source;
    std::string remembered_gone;
  } cases[] = {
      {"--sim-folder wins, even without the layout", plain, program, current, remembered, plain, S::Given, ""},
      {"the program's folder when it holds the layout", "", program, current, remembered, program, S::ProgramFolder,
       ""},
      {"else the current folder when it does", "", plain, current, remembered, current, S::CurrentFolder, ""},
      {"else the remembered folder", "", plain, plain, remembered, remembered, S::Remembered, ""},
      {"a remembered folder that is gone is named", "", plain, plain, gone, "", S::None, gone},
      {"a remembered folder without the layout is named", "", plain, plain, plain, "", S::None, plain},
      {"nothing known, nothing remembered", "", plain, "", "", "", S::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SimFolderChoice choice = ChooseSimFolder(c.given, c.program, c.current, c.remembered);
    EXPECT_EQ(choice.folder, c.expected);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.remembered_gone, c.remembered_gone);
  }
  // The function gets just the path and tells the two cases apart by the state of the disk, so
  // both folders must still be as the test set them up.
  EXPECT_NE(RememberedFolderGoneText(gone).find("\"" + gone + "\", is gone"), std::string::npos);
  EXPECT_NE(RememberedFolderGoneText(plain).find("no longer holds the simulator's layout"), std::string::npos);
}

// A home as Linux users have it: a prefix of each kind the dialog looks in, with the
// simulator installed at the depths users put it, and what must not be entered.
TEST(SimFolder, FindsInstallationsInEveryKindOfPrefix) {
  test::TempDir dir;
  const std::string home = dir.Path() + "/home", prefix = dir.Path() + "/prefix";
  const std::string steam = home + "/.local/share/Steam/steamapps/compatdata";
  // Depth counts from drive_c: users/me/Games/Pub/Sim lies 5 levels down and must be found,
  // a/b/c/d/e/f/Sim lies 7 down and must not. Changing kSearchDepth beyond those bounds breaks a
  // row here.
  const struct {
    const char* kind;
    std::string folder;
    bool found;
  } installs[] = {
      {"$WINEPREFIX", prefix + "/drive_c/Games/Old Racer", true},
      {"~/.wine, in a user's own games folder", home + "/.wine/drive_c/users/me/Games/Pub/Sim", true},
      {"Steam's compatibility layer", steam + "/2001/pfx/drive_c/Program Files/Sim", true},
      {"Steam, a second game's prefix", steam + "/2002/pfx/drive_c/Sim", true},
      {"Lutris", home + "/Games/old-racer/drive_c/Sim", true},
      {"Bottles", home + "/.local/share/bottles/bottles/Racing/drive_c/Program Files (x86)/Pub/Sim", true},
      {"deeper than the search goes", home + "/.wine/drive_c/a/b/c/d/e/f/Sim", false},
      {"a hidden folder", home + "/.wine/drive_c/.cache/Sim", false},
      {"Windows's own folder", home + "/.wine/drive_c/windows/Sim", false},
      {"not a prefix", home + "/Documents/drive_c/Sim", false},
  };
  for (const auto& install : installs) MakeLayout(install.folder, "Sound/Qelta", "MODS/jex+");
  // Steam's usual link from its old place to its new one: one prefix, found once.
  fs::create_directories(home + "/.steam");
  fs::create_symlink(home + "/.local/share/Steam", home + "/.steam/steam");
  // A link inside a prefix (Wine links the user's documents to the home) is not entered.
  fs::create_directories(home + "/.wine/drive_c/users/me");
  // Following this link would find the Lutris installation a second time, under the spelling of
  // the ~/.wine prefix.
  fs::create_directory_symlink(home + "/Games/old-racer/drive_c", home + "/.wine/drive_c/users/me/Documents");

  // The order is part of the check. The Steam prefixes appear once, under ~/.steam/steam, although
  // the path through ~/.local/share/Steam leads to the same folders.
  const auto roots = WineDriveRoots(prefix.c_str(), home.c_str());
  EXPECT_EQ(roots, (std::vector<std::string>{prefix + "/drive_c", home + "/.wine/drive_c",
                                             home + "/.steam/steam/steamapps/compatdata/2001/pfx/drive_c",
                                             home + "/.steam/steam/steamapps/compatdata/2002/pfx/drive_c",
                                             home + "/Games/old-racer/drive_c",
                                             home + "/.local/share/bottles/bottles/Racing/drive_c"}));
  const auto found = FindSimulatorFolders(roots, kSearchDepth, kSearchBudget);
  for (const auto& install : installs) {
    SCOPED_TRACE(install.kind);
    std::string spelled = install.folder;  // as the root it was found under spells it
    // rfind with position 0 tests for a prefix. So
    // .local/share/Steam/steamapps/compatdata/2001/... is expected as
    // .steam/steam/steamapps/compatdata/2001/..., the spelling of its root.
    if (spelled.rfind(steam, 0) == 0)
      spelled = home + "/.steam/steam/steamapps/compatdata" + spelled.substr(steam.size());
    EXPECT_EQ(std::count(found.begin(), found.end(), spelled), install.found ? 1 : 0);
  }
  // Six rows are marked as found. The counts above look for one spelling each, so this total is
  // what catches an extra hit reached through a link.
  EXPECT_EQ(found.size(), 6u);
  EXPECT_EQ(FindSimulatorFolders(roots, kSearchDepth, std::chrono::milliseconds(0)), std::vector<std::string>{});

  // XDG_DATA_HOME moves Steam's and Bottles's data folders.
  const std::string data = dir.Path() + "/data";
  MakeLayout(data + "/bottles/bottles/Moved/drive_c/Sim");
  // A null prefix stands for an unset WINEPREFIX.
  const auto moved = WineDriveRoots(nullptr, home.c_str(), data.c_str());
  EXPECT_NE(std::find(moved.begin(), moved.end(), data + "/bottles/bottles/Moved/drive_c"), moved.end());
}

TEST(SimFolder, FindsInstallationsUnderWinePrefixes) {
  test::TempDir dir;
  const std::string prefix = dir.Path() + "/prefix", home = dir.Path() + "/home";
  MakeLayout(prefix + "/drive_c/Games/Old Racer");
  MakeLayout(home + "/.wine/drive_c/Program Files/Sim", "Sound/Qelta", "MODS/JEX+");
  MakeLayout(home + "/.wine/drive_c/a/b/c/d/e/too deep");
  MakeLayout(home + "/.wine/drive_c/.hidden/Sim");
  const auto roots = WineDriveRoots(prefix.c_str(), home.c_str());
  // Stops the test on a mismatch, since the search results below mean nothing with other roots.
  ASSERT_EQ(roots, (std::vector<std::string>{prefix + "/drive_c", home + "/.wine/drive_c"}));
  EXPECT_EQ(WineDriveRoots(nullptr, (dir.Path() + "/nobody").c_str()), std::vector<std::string>{});
  // With a depth of 4 the folder six levels down is left out, and hits come in the order of the
  // roots.
  EXPECT_EQ(FindSimulatorFolders(roots, 4, 1000ms),
            (std::vector<std::string>{prefix + "/drive_c/Games/Old Racer", home + "/.wine/drive_c/Program Files/Sim"}));
  EXPECT_EQ(FindSimulatorFolders(roots, 4, 0ms), std::vector<std::string>{});  // the budget is honoured
}

}  // namespace
}  // namespace vornak
