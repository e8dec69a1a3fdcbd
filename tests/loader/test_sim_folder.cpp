/*
 * Checks how a simulator folder is recognised, chosen and searched for, on directory trees built
 * in a temporary folder. MakeLayout plants the two subfolders that mark an installation, in the
 * case the test asks for. The search has two steps, run in this order: SimulatorSearchRoots turns
 * a Wine prefix and a home into starting folders, and FindSimulatorFolders walks those within
 * limits on depth, time and number of folders. Its result carries the finds, the count of folders
 * looked in and the place where it stopped, which is empty when it got to the end.
 */
#include "loader/sim_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "temp_dir.h"
#include "same_path.h"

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
  // Both names exist in this folder, so a check that did not ask for folders would accept it.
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
  for (const auto& sim : {program, current, remembered}) MakeLayout(sim);
  using S = SimFolderSource;
  // The four inputs stand in the order ChooseSimFolder takes them, strongest first. In the third
  // row nothing is given and the program's folder is plain, which has no layout, so the current
  // folder is taken. remembered_gone is expected in the two rows where a remembered folder fails
  // and no other candidate is left.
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
  // Both calls pass just a path, so the wording has to follow from the disk: gone was never
  // created, while plain exists without the layout.
  EXPECT_NE(RememberedFolderGoneText(gone).find("\"" + gone + "\", is gone"), std::string::npos);
  EXPECT_NE(RememberedFolderGoneText(plain).find("no longer holds the simulator's layout"), std::string::npos);
}

// Writes a Steam libraryfolders.vdf listing `libraries`, in the file's present form.
void WriteLibraryFolders(test::TempDir& dir, const std::string& steam, const std::vector<std::string>& libraries) {
  std::string vdf = "\"libraryfolders\"\n{\n";
  for (size_t i = 0; i < libraries.size(); ++i)
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i] +
           "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"2001\"\t\t\"123\"\n\t\t}\n\t}\n";
  // Write takes a path relative to the temporary folder, so that folder's name and the slash after
  // it are cut off: with "/tmp/t" as the folder, "/tmp/t/home/x" becomes "home/x". The steam
  // argument must therefore lie below dir.
  dir.Write(steam.substr(dir.Path().size() + 1) + "/steamapps/libraryfolders.vdf", vdf + "}\n");
}

// A home as Linux users have it: a prefix of each kind the dialog looks in, a Steam
// library of its own and one on another disk, with the simulator installed where users
// put it (also on another disk, behind a link in a prefix), and what must not be entered.
TEST(SimFolder, FindsInstallationsInEveryKindOfPrefixAndSteamLibrary) {
  test::TempDir dir;
  const std::string home = dir.Path() + "/home", prefix = dir.Path() + "/prefix", disk = dir.Path() + "/disk";
  // steam_home is the real folder, and steam becomes a link to it further down. Layouts are
  // planted through the first but the search enters through the second, so the expected names of
  // finds in this Steam begin with steam.
  const std::string steam_home = home + "/.local/share/Steam", steam = home + "/.steam/steam";
  const std::string library = disk + "/SteamLibrary", flatpak = home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
  const std::string compat = steam_home + "/steamapps/compatdata";
  // A find is named by the way the search took, so a linked installation appears under its link
  // and not under its folder on the other disk. The default depth limit shows in two rows:
  // users/me/Games/Pub/Sim lies five levels below drive_c and is found, a/b/c/d/e/f/Sim lies seven
  // below and is not.
  const struct {
    const char* kind;
    std::string folder;  // where the simulator is
    std::string link;    // a link to it inside a prefix, when it is reached through one
    std::string found;   // as the search names it; "" when it is not found
  } installs[] = {
      {"$WINEPREFIX", prefix + "/drive_c/Games/Old Racer", "", prefix + "/drive_c/Games/Old Racer"},
      {"~/.wine, in a user's own games folder", home + "/.wine/drive_c/users/me/Games/Pub/Sim", "",
       home + "/.wine/drive_c/users/me/Games/Pub/Sim"},
      {"Steam's compatibility layer", compat + "/2001/pfx/drive_c/Program Files/Sim", "",
       steam + "/steamapps/compatdata/2001/pfx/drive_c/Program Files/Sim"},
      {"Steam, a second game's prefix", compat + "/2002/pfx/drive_c/Sim", "",
       steam + "/steamapps/compatdata/2002/pfx/drive_c/Sim"},
      {"Steam's own games folder", steam_home + "/steamapps/common/Old Racer", "",
       steam + "/steamapps/common/Old Racer"},
      {"a second Steam library", library + "/steamapps/common/Old Racer 2", "", library + "/steamapps/common/Old Racer 2"},
      {"a prefix in a second Steam library", library + "/steamapps/compatdata/3001/pfx/drive_c/Sim", "",
       library + "/steamapps/compatdata/3001/pfx/drive_c/Sim"},
      {"a library of the Steam Flatpak, in the file's older form", disk + "/Flat/steamapps/common/Sim", "",
       disk + "/Flat/steamapps/common/Sim"},
      {"Lutris", home + "/Games/old-racer/drive_c/Sim", "", home + "/Games/old-racer/drive_c/Sim"},
      {"Lutris, behind a link to another disk", disk + "/Racing/Sim", home + "/Games/old-racer/drive_c/Linked Sim",
       home + "/Games/old-racer/drive_c/Linked Sim"},
      {"Bottles", home + "/.local/share/bottles/bottles/Racing/drive_c/Program Files (x86)/Pub/Sim", "",
       home + "/.local/share/bottles/bottles/Racing/drive_c/Program Files (x86)/Pub/Sim"},
      {"Bottles, behind a link deep in the prefix", disk + "/Bottled Sim",
       home + "/.local/share/bottles/bottles/Racing/drive_c/Program Files/Pub/Sim",
       home + "/.local/share/bottles/bottles/Racing/drive_c/Program Files/Pub/Sim"},
      {"a Steam prefix, behind a link", disk + "/Steam Sim", compat + "/2002/pfx/drive_c/Games/Sim",
       steam + "/steamapps/compatdata/2002/pfx/drive_c/Games/Sim"},
      {"deeper than the search goes", home + "/.wine/drive_c/a/b/c/d/e/f/Sim", "", ""},
      {"a hidden folder", home + "/.wine/drive_c/.cache/Sim", "", ""},
      {"Windows's own folder", home + "/.wine/drive_c/windows/Sim", "", ""},
      {"not a prefix", home + "/Documents/drive_c/Sim", "", ""},
      {"a library no file lists", disk + "/Unlisted/steamapps/common/Sim", "", ""},
  };
  for (const auto& install : installs) {
    MakeLayout(install.folder, "Sound/Qelta", "MODS/jex+");
    if (install.link.empty()) continue;
    fs::create_directories(fs::path(install.link).parent_path());
    fs::create_directory_symlink(install.folder, install.link);
  }
  // Steam's usual link from its old place to its new one: one Steam, searched once.
  fs::create_directories(home + "/.steam");
  // Creating the link fails if something exists at this path already, which is why the layouts
  // above are planted under steam_home.
  fs::create_symlink(steam_home, steam);
  // The file lists Steam's own folder too, as Steam writes it.
  WriteLibraryFolders(dir, steam_home, {steam_home, library});
  dir.Write(flatpak.substr(dir.Path().size() + 1) + "/steamapps/libraryfolders.vdf",
            "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"1\"\t\t\"" + disk + "/Flat\"\n}\n");
  // A link inside a prefix to a folder without the layout (Wine links the user's documents
  // to the home) is not entered.
  fs::create_directories(home + "/.wine/drive_c/users/me");
  // The link leads back to the home that holds this prefix, so a walk that followed it would come
  // round to the same link again.
  fs::create_directory_symlink(home, home + "/.wine/drive_c/users/me/Documents");

  const auto roots = SimulatorSearchRoots(prefix.c_str(), home.c_str());
  // Order counts in this comparison: $WINEPREFIX comes first, and a Steam library gives its games
  // folder before the prefixes of its games. Steam's own folder is met twice, through the link and
  // by its real path in the library file, and must still give one set of roots.
  EXPECT_EQ(roots, (std::vector<std::string>{
                       prefix + "/drive_c", home + "/.wine/drive_c", steam + "/steamapps/common",
                       steam + "/steamapps/compatdata/2001/pfx/drive_c", steam + "/steamapps/compatdata/2002/pfx/drive_c",
                       library + "/steamapps/common", library + "/steamapps/compatdata/3001/pfx/drive_c",
                       disk + "/Flat/steamapps/common", home + "/Games/old-racer/drive_c",
                       home + "/.local/share/bottles/bottles/Racing/drive_c"}));
  const SimFolderSearch search = FindSimulatorFolders(roots);
  for (const auto& install : installs) {
    SCOPED_TRACE(install.kind);
    if (install.found.empty()) {
      // equivalent compares the folders themselves and not their spelling, so a find that reached
      // this one by way of a link is caught too.
      for (const auto& found : search.found) EXPECT_FALSE(fs::equivalent(found, install.folder)) << found;
    } else {
      EXPECT_EQ(std::count(search.found.begin(), search.found.end(), install.found), 1);
    }
  }
  // Thirteen is the number of rows above with a name in found. As each of those was counted once,
  // an equal total leaves no room for a find outside the table or for a linked folder listed under
  // both its names. A new row that is to be found raises this number.
  EXPECT_EQ(search.found.size(), 13u);
  EXPECT_EQ(search.stopped_at, "");

  // XDG_DATA_HOME moves Steam's and Bottles's data folders.
  const std::string data = dir.Path() + "/data";
  MakeLayout(data + "/bottles/bottles/Moved/drive_c/Sim");
  fs::create_directories(data + "/Steam/steamapps/common");
  const auto moved = SimulatorSearchRoots(nullptr, home.c_str(), data.c_str());
  for (const auto& root : {data + "/bottles/bottles/Moved/drive_c", data + "/Steam/steamapps/common"})
    EXPECT_NE(std::find(moved.begin(), moved.end(), root), moved.end()) << root;
}

TEST(SimFolder, FindsInstallationsUnderWinePrefixes) {
  test::TempDir dir;
  const std::string prefix = dir.Path() + "/prefix", home = dir.Path() + "/home";
  MakeLayout(prefix + "/drive_c/Games/Old Racer");
  MakeLayout(home + "/.wine/drive_c/Program Files/Sim", "Sound/Qelta", "MODS/JEX+");
  // Six levels below drive_c, so the max_depth of 4 used below leaves it out; the two expected
  // folders lie two levels down.
  MakeLayout(home + "/.wine/drive_c/a/b/c/d/e/too deep");
  MakeLayout(home + "/.wine/drive_c/.hidden/Sim");
  const auto roots = SimulatorSearchRoots(prefix.c_str(), home.c_str());
  ASSERT_EQ(roots, (std::vector<std::string>{prefix + "/drive_c", home + "/.wine/drive_c"}));
  EXPECT_EQ(SimulatorSearchRoots(nullptr, (dir.Path() + "/nobody").c_str()), std::vector<std::string>{});
  EXPECT_EQ(FindSimulatorFolders(roots, {.max_depth = 4}).found,
            (std::vector<std::string>{prefix + "/drive_c/Games/Old Racer", home + "/.wine/drive_c/Program Files/Sim"}));
  EXPECT_EQ(FindSimulatorFolders(roots, {.budget = 0ms}).found, std::vector<std::string>{});  // the budget is honoured
}

TEST(SimFolder, ReadsSteamsLibraryList) {
  // The first row sets three traps: a numbered key inside "apps" whose value is no path, a label
  // whose value is the word path, and braces inside a quoted path. In the older form the key
  // decides: "1" names a library and "ContentStatsID" does not. A text that ends inside a quoted
  // path gives no library, not half a path.
  const struct {
    const char* what;
    std::string vdf;
    std::vector<std::string> libraries;
  } cases[] = {
      {"the present form",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n\t\t\"apps\"\n\t\t{\n"
       "\t\t\t\"2001\"\t\t\"5\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"label\"\t\t\"path\"\n\t\t\"path\"\t\t\"/mnt/Games "
       "{x}\"\n\t}\n}\n",
       {"/home/me/.local/share/Steam", "/mnt/Games {x}"}},
      {"the older form, numbered values beside other keys",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"17\"\n\t\"ContentStatsID\"\t\t\"-5\"\n\t\"1\"\t\t\"/mnt/a\"\n"
       "\t\"2\"\t\t\"/mnt/b\"\n}\n",
       {"/mnt/a", "/mnt/b"}},
      {"escapes, one line, a comment", "// written by Steam\n\"libraryfolders\"{\"0\"{\"path\" \"D:\\\\Steam \\\"x\\\"\"}}",
       {"D:\\Steam \"x\""}},
      {"a path deeper in a block is not a library", "\"libraryfolders\"{\"0\"{\"apps\"{\"path\" \"/no\"}}}", {}},
      {"cut short", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/mnt/a", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseSteamLibraryFolders(c.vdf), c.libraries);
  }
}

// Stopped at its folder limit, the search says where, and a huge first prefix does not
// keep it from the others: the roots take turns.
TEST(SimFolder, ASearchStoppedAtItsLimitSaysWhere) {
  test::TempDir dir;
  const std::string huge = dir.Path() + "/huge/drive_c", small = dir.Path() + "/small/drive_c";
  // Counting from 100 keeps the numbers at three digits, so that order by name is order by number;
  // f10 would otherwise sort before f2. The folder zz, planted next, sorts behind these.
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 10; ++j) fs::create_directories(huge + "/f" + std::to_string(100 + i) + "/g" + std::to_string(j));
  MakeLayout(huge + "/zz/deep/Sim");
  MakeLayout(small + "/Games/Sim");
  const std::vector<std::string> roots = {huge, small};
  const SimFolderSearch whole = FindSimulatorFolders(roots);
  EXPECT_TRUE(test::SamePaths(whole.found, {small + "/Games/Sim", huge + "/zz/deep/Sim"}));
  EXPECT_EQ(whole.stopped_at, "");
  // Each folder once, a layout's own folders not entered: the huge root and its 334, the small one's 3.
  EXPECT_EQ(whole.folders_listed, 334u + 3);

  const SimFolderSearch stopped = FindSimulatorFolders(roots, {.max_folders = 40});
  EXPECT_TRUE(test::SamePaths(stopped.found, {small + "/Games/Sim"}));
  EXPECT_EQ(stopped.folders_listed, 40u);
  // The huge root's turn comes next (the small one is done): its next folder in order.
  EXPECT_TRUE(test::SamePath(stopped.stopped_at, huge + "/f100/g5"));
  EXPECT_EQ(SearchStoppedText(stopped), "The search stopped at its limit after looking in 40 folders, in \"" +
                                            stopped.stopped_at + "\", before it had looked everywhere.");
  // A copy with a larger count shows the thousands separators; the blank searched for in front
  // rules out further digits before it.
  SimFolderSearch many = stopped;
  many.folders_listed = 1234567;
  EXPECT_NE(SearchStoppedText(many).find(" 1,234,567 folders"), std::string::npos);
}

}  // namespace
}  // namespace vornak
