/*
 * Drives a Loader over a temporary simulator folder and checks which files it reads, in what
 * order, and which buttons end up enabled. World writes the profiles and options files; the Loader
 * appends its steps to World's trace, and the recording host keeps the messages. A test writes its
 * files, calls FormLoad, then mostly selects a mod or car and compares trace, messages and button
 * states. The marker in slot 0's MaxRpm shows which profile was read last.
 */
#include <gtest/gtest.h>

#include "loader/loader.h"
#include "same_path.h"
#include "loader/profile.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

// A profile whose slot 0 MaxRpm tells which file it came from.
std::string ProfileText(int marker) {
  std::string text;
  for (int s = 0; s < kSlotCount; ++s)
    text += "2,1000," + std::to_string(s == 0 ? marker : 9000) + ",50,\"s" + std::to_string(s) + ".wav\"\r\n";
  return text;
}

// The member order matters: g is taken from dir, and loader is built from g and host, so those
// come first. trace also stands before loader, so the vector that Trace points to outlives the
// Loader.
struct World {
  test::TempDir dir;
  test::RecordingHost host;
  std::string g = dir.Path();  // the simulator folder
  std::vector<std::string> trace;
  Loader loader{g, host};

  World() { loader.Trace = &trace; }
  void Profile(int mod, int car, int marker) {
    std::filesystem::create_directories(ChassisSoundDir(g, mod, car));
    // Write takes a path relative to the temporary folder, so the folder and the separator after
    // it, size() + 1 characters, are cut off the full path.
    dir.Write(ProfilePath(g, mod, car).substr(dir.Path().size() + 1), ProfileText(marker));
  }
  void Options(int mod, const std::string& text = "a\r\nb\r\nc") {
    dir.Write(OptionsFilePath(g, mod).substr(dir.Path().size() + 1), text);
  }
  std::string P(int mod, int car) { return "profile " + ProfilePath(g, mod, car); }
  std::string O(int mod) { return "options " + OptionsFilePath(g, mod); }
  int CountMessages(const char* text) {
    int n = 0;
    for (const auto& m : host.messages) n += m.text == text;
    return n;
  }
};

// The buttons are refreshed after the first and the third round of reads. Cars 0 to 6 get the
// markers 5000 to 5006, so a MaxRpm of 5000 at the end proves that the values come from car 0's
// file.
TEST(LoaderStartUp, ReadsThreeTimesEachInOrderAndRefreshesTwice) {
  World w;
  for (int c = 0; c < 7; ++c) w.Profile(0, c, 5000 + c);
  w.Options(0);
  w.loader.FormLoad();
  EXPECT_EQ(w.trace,
            (std::vector<std::string>{w.P(0, 0), w.O(0), "refresh", w.P(0, 0), w.O(0), w.P(0, 0), w.O(0), "refresh"}));
  EXPECT_EQ(w.loader.Caption(), "Vornak Loader Tool v1.0.0");
  EXPECT_TRUE(w.host.messages.empty());
  EXPECT_EQ(w.loader.ModListIndex(), 0);
  EXPECT_EQ(w.loader.SelectedCar(), 0);
  for (int i = 0; i < kMaxCars; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.loader.CarButtons()[i].visible, i < 7);
    if (i < 7) {
      EXPECT_TRUE(w.loader.CarButtons()[i].enabled);
      EXPECT_EQ(w.loader.CarButtons()[i].caption, BuiltInCatalog().CarLabel[0][i]);
    }
  }
  EXPECT_TRUE(w.loader.CommandsEnabled());
  EXPECT_EQ(w.loader.Chassis.SoundParams[0][kMaxRpm], 5000);
  EXPECT_EQ(w.loader.OptionsFileLines.lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(w.loader.OptionsLinesMod, 0);
  EXPECT_EQ(BuiltInCrossfadeTable()[7], 0.45f);
  EXPECT_EQ(BuiltInPatchAddressKeys()[6][3], "00A0D1B8");
}

// In an empty folder each of the three rounds of reads warns once for the profile and once for the
// options file. As no options file was read, OptionsLinesMod is -1.
TEST(LoaderStartUp, MissingFilesWarnThreeTimesBeforeTheWindow) {
  World w;
  w.loader.FormLoad();
  EXPECT_EQ(w.CountMessages(kProfileMissingMessage), 3);
  EXPECT_EQ(w.CountMessages("The Q3 Engine Sound.xml file does not exist in the selected mod's JEX+ options directory"),
            3);
  EXPECT_FALSE(w.loader.CommandsEnabled());
  EXPECT_EQ(w.loader.OptionsLinesMod, -1);
}

// A car button follows the profile at that car's path, so cars that share a path switch together:
// writing car 9 of mod 3 enables 7 to 15. The command buttons need both the options file and car
// 0's profile; a profile for car 2 alone leaves them off.
TEST(RefreshCarButtons, EnablesByProfilesAndCommandsByOptionsAndCarZero) {
  struct Case {
    const char* what;
    std::function<void(World&)> setup;
    int mod;
    std::vector<int> enabled;  // expected enabled car buttons of `mod`
    bool commands;
  };
  const Case cases[] = {
      {"all present",
       [](World& w) {
         for (int c = 0; c < 7; ++c) w.Profile(0, c, 1);
         w.Options(0);
       },
       0,
       {0, 1, 2, 3, 4, 5, 6},
       true},
      {"no options file",
       [](World& w) {
         for (int c = 0; c < 7; ++c) w.Profile(0, c, 1);
       },
       0,
       {0, 1, 2, 3, 4, 5, 6},
       false},
      {"car 0 without a profile, car 2 with one",
       [](World& w) {
         w.Profile(0, 2, 1);
         w.Options(0);
       },
       0,
       {2},
       false},
      {"mod 4 shares the mod folder's profile",
       [](World& w) {
         w.Profile(4, 0, 1);
         w.Options(4);
       },
       4,
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       true},
      {"mod 3: cars 7..15 follow the mod folder's profile",
       [](World& w) {
         w.Profile(3, 0, 1);
         w.Profile(3, 9, 1);
         w.Options(3);
       },
       3,
       {0, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    c.setup(w);
    w.loader.FormLoad();
    w.loader.SelectModEntry(c.mod);
    std::vector<int> enabled;
    for (int i = 0; i < kMaxCars; ++i)
      if (w.loader.CarButtons()[i].visible && w.loader.CarButtons()[i].enabled) enabled.push_back(i);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(w.loader.CommandsEnabled(), c.commands);
    // Car 0 is selected after the mod change even if its button is disabled, as in the case where
    // just car 2 has a profile.
    EXPECT_EQ(w.loader.SelectedCar(), 0);
    EXPECT_EQ(w.loader.Sel.CarIndex, 0);
  }
}

// Car 0 has no profile, so start-up leaves the command buttons off. The click on car 2 reads two
// files but runs no refresh, so the commands stay off although both of car 2's files exist.
TEST(LoaderSelection, CarClickReadsOnlyThatCarAndKeepsTheCommandButtons) {
  World w;
  w.Profile(0, 2, 2222);
  w.Options(0);
  w.loader.FormLoad();
  ASSERT_FALSE(w.loader.CommandsEnabled());
  w.trace.clear();
  w.loader.SelectCarButton(2);
  EXPECT_EQ(w.trace, (std::vector<std::string>{w.P(0, 2), w.O(0)}));
  EXPECT_EQ(w.loader.Chassis.SoundParams[0][kMaxRpm], 2222);
  EXPECT_FALSE(w.loader.CommandsEnabled());
  w.trace.clear();
  w.loader.SelectCarButton(2);  // already selected: no handling
  EXPECT_TRUE(w.trace.empty());
}

// The new mod is first paired with the car number still selected: going from mod 3, car 12 to mod
// 0 reads car 12 of mod 0, refreshes the buttons, then reads car 0. The final 1000 instead of 1200
// shows that the second read wins.
TEST(LoaderSelection, ModChangeReadsPreviousCarNumberFirst) {
  World w;
  w.Profile(0, 0, 1000);
  w.Profile(0, 12, 1200);  // car 12 of mod 0 has no chassis folder: the mod folder's own profile
  w.Profile(3, 0, 3000);
  w.Profile(3, 12, 3012);
  w.Options(0);
  w.Options(3);
  w.loader.FormLoad();
  w.loader.SelectModEntry(3);
  w.loader.SelectCarButton(12);
  ASSERT_EQ(w.loader.Chassis.SoundParams[0][kMaxRpm], 3012);
  w.trace.clear();
  w.loader.SelectModEntry(0);
  EXPECT_EQ(w.trace, (std::vector<std::string>{w.P(0, 12), w.O(0), "refresh", w.P(0, 0), w.O(0)}));
  ASSERT_TRUE(w.trace[0].starts_with("profile ")) << w.trace[0];
  // substr(8) drops "profile ", which the assertion above has confirmed. The missing chassis
  // folder leaves an empty part in the path, hence the double slash.
  EXPECT_TRUE(test::SamePath(w.trace[0].substr(8), w.dir.Path() + "/sound/QELTA/Ostara67//qelta.ini"));
  EXPECT_EQ(w.loader.Chassis.SoundParams[0][kMaxRpm], 1000);
  EXPECT_EQ(w.loader.Sel.CarIndex, 0);
}

TEST(LoaderSelection, ModWithoutOptionsFileKeepsPreviousLinesAndDisablesCommands) {
  World w;
  w.Profile(0, 0, 1);
  w.Profile(1, 0, 1);
  w.Options(0, "line one\r\nlast line without end");
  w.loader.FormLoad();
  ASSERT_TRUE(w.loader.CommandsEnabled());
  EXPECT_EQ(w.loader.OptionsFileLines.lines, (std::vector<std::string>{"line one", "last line without end"}));
  w.host.messages.clear();
  w.loader.SelectModEntry(1);
  // There is one warning and not two, because the car number was already 0 and moving to car 0
  // after the refresh brings no further read.
  EXPECT_EQ(w.CountMessages("The Q3 Engine Sound.xml file does not exist in the selected mod's JEX+ options directory"),
            1);
  EXPECT_EQ(w.loader.OptionsFileLines.lines.size(), 2u);
  // The kept lines still belong to mod 0 although mod 1 is now selected, and this index is what
  // tells them apart.
  EXPECT_EQ(w.loader.OptionsLinesMod, 0);
  EXPECT_FALSE(w.loader.CommandsEnabled());
}

}  // namespace
}  // namespace vornak
