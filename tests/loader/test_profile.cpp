/*
 * Checks how profile text becomes a ChassisSetting and back, first on strings and then on files.
 * ParseProfile takes 35 items in order, five for each of seven slots: type, lowest and highest
 * RPM, volume and file name. Damage is thrown as ProfileDamaged, which carries the items read so
 * far. The file tests cover a write and read round trip and a missing file, which only warns,
 * while the last test goes through Loader::CarClick, where damage ends the program.
 */
#include <gtest/gtest.h>

#include "loader/loader.h"
#include "loader/profile.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

// A valid profile with one slot per line, from which the cases cut or replace lines. Slot 0's
// values differ from one another, so a shifted item shows up, and slot 6 ends with an empty name.
const std::string kSevenLines = "2,1500,9000,100,\"high.wav\"\r\n"
                                "2,1000,5000,90,\"low.wav\"\r\n"
                                "3,800,9000,80,\"on.wav\"\r\n"
                                "5,800,9000,70,\"off.wav\"\r\n"
                                "1,0,0,60,\"whine.wav\"\r\n"
                                "6,2000,9000,50,\"decel.wav\"\r\n"
                                "0,0,0,0,\"\"\r\n";

// The profile without its first line (slot 0) and without its first two lines.
std::string AfterLines(int n) {
  size_t at = 0;
  // n may be at most 7. Past the last line find gives npos, and npos + 1 wraps to 0, which would
  // return the whole text.
  for (int i = 0; i < n; ++i) at = kSevenLines.find('\n', at) + 1;
  return kSevenLines.substr(at);
}

TEST(ParseProfile, ReadsItemsAsTheFileHasAlwaysBeenRead) {
  const struct {
    const char* what;
    std::string text;
    // When ok is false, the expected values are those of the partial setting: items before the
    // damage hold what was read, and the rest are 0 or empty. For "2,40000,..." that leaves type 2
    // and zeros after it.
    bool ok;
    int16_t type0, min0, max0, vol0;
    std::string name0, name6;
  } cases[] = {
      {"seven lines", kSevenLines, true, 2, 1500, 9000, 100, "high.wav", ""},
      {"extra lines ignored", kSevenLines + "9,9,9,9,\"x\"\r\n", true, 2, 1500, 9000, 100, "high.wav", ""},
      {"all on one line",
       "2,1500,9000,100,\"high.wav\",2,1000,5000,90,\"low.wav\",3,800,9000,80,\"on.wav\",5,800,9000,70,"
       "\"off.wav\",1,0,0,60,\"whine.wav\",6,2000,9000,50,\"decel.wav\",0,0,0,0,\"last\"",
       true, 2, 1500, 9000, 100, "high.wav", "last"},
      {"unquoted name to line end, spaces before items", "  4 , 10,20, 30,my sound.wav \r\n" + AfterLines(1), true, 4,
       10, 20, 30, "my sound.wav", ""},
      {"comma inside quotes", "2,1,2,3,\"a,b.wav\"\r\n" + AfterLines(1), true, 2, 1, 2, 3, "a,b.wav", ""},
      {"empty items and non-numbers are 0", ",x,,5,\r\n" + AfterLines(1), true, 0, 0, 0, 5, "", ""},
      {"fraction rounds to nearest, ties to even; trailing characters ignored",
       "2.5,1500.6,9000rpm,-0.5,\"h.wav\"\r\n" + AfterLines(1), true, 2, 1501, 9000, 0, "h.wav", ""},
      {"LF and CR line ends",
       "2,1,2,3,\"a\"\n3,1,2,3,\"b\"\r4,1,2,3,\"c\"\n5,1,2,3,\"d\"\n6,1,2,3,\"e\"\n1,1,2,3,\"f\"\n0,1,2,3,\"g\"", true,
       2, 1, 2, 3, "a", "g"},
      {"16-bit limits", "-32768,32767,0,0,\"\"\r\n" + AfterLines(1), true, -32768, 32767, 0, 0, "", ""},
      {"six lines", kSevenLines.substr(0, kSevenLines.rfind("0,0,0,0")), false, 2, 1500, 9000, 100, "high.wav", ""},
      {"number 40000", "2,40000,9000,100,\"high.wav\"\r\n" + AfterLines(1), false, 2, 0, 0, 0, "", ""},
      {"number of 400 digits", "2," + std::string(400, '9') + ",9000,100,\"high.wav\"\r\n" + AfterLines(1), false, 2, 0,
       0, 0, "", ""},
      {"number -32769", "-32769,1,1,1,\"\"\r\n" + AfterLines(1), false, 0, 0, 0, 0, "", ""},
      {"empty file", "", false, 0, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChassisSetting p;
    if (c.ok) {
      EXPECT_NO_THROW(p = ParseProfile(c.text));
    } else {
      // The items before the damage, which the reader has already handed on.
      try {
        ParseProfile(c.text);
        // Reached only if ParseProfile returns normally. An exception of another type passes the
        // handler below and fails the test as well.
        ADD_FAILURE() << "read without damage";
      } catch (const ProfileDamaged& damage) {
        p = damage.Partial();
      }
    }
    EXPECT_EQ(p.SoundParams[0][kType], c.type0);
    EXPECT_EQ(p.SoundParams[0][kMinRpm], c.min0);
    EXPECT_EQ(p.SoundParams[0][kMaxRpm], c.max0);
    EXPECT_EQ(p.SoundParams[0][kVolume], c.vol0);
    EXPECT_EQ(p.SoundFileNames[0], c.name0);
    if (c.ok) {
      EXPECT_EQ(p.SoundFileNames[6], c.name6);
    }
  }
}

TEST(ParseProfile, EmptyLineIsAnItem) {
  // The empty line stands for slot 1's type; everything after shifts by one item.
  const ChassisSetting profile = ParseProfile("2,1,2,3,\"a\"\r\n\r\n4,5,6,\"b\"\r\n" + AfterLines(2));
  // The empty line gives slot 1 a type of 0, and the next line supplies its other four items: 4,
  // 5, 6 and "b". Slot 1 is then complete, so AfterLines(2) starts at slot 2 as it should.
  EXPECT_EQ(profile.SoundParams[1][kType], 0);
  EXPECT_EQ(profile.SoundParams[1][kMinRpm], 4);
  EXPECT_EQ(profile.SoundParams[1][kVolume], 6);
  EXPECT_EQ(profile.SoundFileNames[1], "b");
}

// The damage says where it is and why, and counts the items read before it, which the
// reader puts into the shared tables before the program ends.
TEST(ParseProfile, DamageNamesTheItemAndCountsTheItemsBeforeIt) {
  const struct {
    const char* what;
    std::string text;
    int items_read;
    std::string reason;
  } cases[] = {
      {"empty file", "", 0, "the text ends before item 1 of 35 (slot 0 Type)"},
      {"six lines", kSevenLines.substr(0, kSevenLines.rfind("0,0,0,0")), 30,
       "the text ends before item 31 of 35 (slot 6 Type)"},
      {"number 40000", "2,40000,9000,100,\"high.wav\"\r\n" + AfterLines(1), 1,
       "item 2 of 35 (slot 0 MinRpm) \"40000\" is outside -32768..32767"},
      {"volume of slot 3 too low", kSevenLines.substr(0, kSevenLines.find("5,800")) + "5,800,9000,-40000,\"x\"", 18,
       "item 19 of 35 (slot 3 Volume) \"-40000\" is outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseProfile(c.text);
      ADD_FAILURE() << "read without damage";
    } catch (const ProfileDamaged& damage) {
      EXPECT_EQ(damage.ItemsRead(), c.items_read);
      // The reason is looked for as a part of the message, so a case may give just its beginning,
      // as the last one does.
      EXPECT_NE(std::string(damage.what()).find(c.reason), std::string::npos) << damage.what();
    }
  }
}

// The values sit at the edges of the 16-bit range, and the names hold a comma and a space, which
// survive only because the file quotes them. Slot 2 has an empty name, which must come back empty.
TEST(ChassisProfile, WriteThenReadGivesTheSameValuesAndBytes) {
  test::TempDir dir;
  test::RecordingHost host;
  const std::string path = ProfilePath(dir.Path(), 7, 3);
  std::filesystem::create_directories(ChassisSoundDir(dir.Path(), 7, 3));
  ChassisSetting g;
  for (int s = 0; s < kSlotCount; ++s) {
    g.SoundParams[s] = {static_cast<int16_t>(s), static_cast<int16_t>(-100 * s), 32767,
                        static_cast<int16_t>(-32768 + s)};
    g.SoundFileNames[s] = s == 2 ? "" : "snd, " + std::to_string(s) + ".wav";
  }
  WriteChassisProfile(path, g);
  const std::string bytes = test::ReadAll(path);
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "0,0,32767,-32768,\"snd, 0.wav\"\r\n");
  // Seven line ends for seven slots means that the last line is ended too, and that no name added
  // a line of its own.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);

  // The setting starts out fresh, so its equality with g shows that the values came from the file.
  // Writing it again must give the same bytes.
  ChassisSetting read;
  ReadChassisProfile(path, read, host);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(read, g);
  WriteChassisProfile(path, read);
  EXPECT_EQ(test::ReadAll(path), bytes);

  // A name the file cannot hold is never written: it would read back as another.
  for (const std::string name : {"my\"snd.wav", "a\rb.wav", "a\nb.wav", "\"x\""}) {
    SCOPED_TRACE(name);
    // Only the name of slot 3 differs from the setting written above, so the name alone causes the
    // refusal. The refused write must leave the earlier file unchanged, byte for byte.
    ChassisSetting odd = g;
    odd.SoundFileNames[3] = name;
    EXPECT_THROW(WriteChassisProfile(path, odd), Failure);
    EXPECT_EQ(test::ReadAll(path), bytes);
  }
}

TEST(ChassisProfile, MissingFileWarnsAndKeepsTables) {
  test::TempDir dir;
  test::RecordingHost host;
  ChassisSetting g;
  // Slot 3 is filled beforehand so that a read that cleared the tables would be noticed.
  g.SoundParams[3][kMaxRpm] = 1234;
  g.SoundFileNames[3] = "kept.wav";
  ReadChassisProfile(ProfilePath(dir.Path(), 0, 0), g, host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], (test::Message{kProfileMissingMessage, Icon::Warning, "Vornak Loader"}));
  EXPECT_EQ(g.SoundParams[3][kMaxRpm], 1234);
  EXPECT_EQ(g.SoundFileNames[3], "kept.wav");
}

// A damaged profile, and a selection outside the catalog (which has no profile to read),
// warn and end the program; the items read before the damage are already in the setting.
TEST(ChassisProfile, DamagedFileWarnsThenEndsTheProgram) {
  test::TempDir dir;
  // This is the profile of mod 0, car 0. Its second line breaks at item 7, slot 1's MinRpm of
  // 40000, so six items are read before the damage.
  dir.Write("sound/QELTA/Ostara67/Arlet/qelta.ini", "2,1500,9000,100,\"high.wav\"\r\n3,40000,1,1,\"x\"\r\n");
  for (Selection sel : {Selection{0, 0}, Selection{8, 0}, Selection{0, 20}}) {
    SCOPED_TRACE(std::to_string(sel.ModIndex) + "," + std::to_string(sel.CarIndex));
    test::RecordingHost host;
    Loader loader(dir.Path(), host);
    // The mod index is set directly and CarClick is called without FormLoad. This allows a mod or
    // car outside the catalog, and the one message expected below comes from the click alone.
    loader.Sel.ModIndex = sel.ModIndex;
    ChassisSetting& g = loader.Chassis;
    // 777 marks the very field that the damaged item would have filled. It must survive in all
    // three cases, as neither the bad value nor a 0 may be stored there.
    g.SoundParams[1][kMinRpm] = 777;
    // The recording host turns the end of the program into a ProgramEnded exception, so the test
    // can go on and look at the tables.
    EXPECT_THROW(loader.CarClick(sel.CarIndex), test::ProgramEnded);
    EXPECT_EQ(host.end_status, kEndedByFailure);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (test::Message{kProfileDamagedMessage, Icon::Warning, "Vornak Loader"}));
    // True for the one selection that has a file to read. There slot 1's type 3, the sixth item,
    // is the last one stored; the other two selections leave the setting as it was.
    const bool read = sel.ModIndex == 0 && sel.CarIndex == 0;
    EXPECT_EQ(g.SoundFileNames[0], read ? "high.wav" : "");
    EXPECT_EQ(g.SoundParams[0][kMaxRpm], read ? 9000 : 0);
    EXPECT_EQ(g.SoundParams[1][kType], read ? 3 : 0);
    EXPECT_EQ(g.SoundParams[1][kMinRpm], 777);
  }
}

}  // namespace
}  // namespace vornak
