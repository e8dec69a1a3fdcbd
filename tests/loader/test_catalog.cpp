/*
 * Pins the loader's built-in tables and path building to literal values, so an accidental edit to
 * either fails here. The catalog test walks each mod and car slot, checking labels and folder
 * names against fixed counts while collecting two sets of chassis names that it compares after the
 * loop. The other tests check paths joined from those folder names, a blank chassis setting, the
 * address keys and the crossfade curve. No test touches the disk.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

#include "loader/catalog.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

bool LettersAndDigits(const std::string& text) {
  if (text.empty()) return false;
  // The unsigned type matters: std::isalnum is undefined for a negative char other than EOF.
  for (unsigned char c : text)
    if (!std::isalnum(c)) return false;
  return true;
}

TEST(Catalog, KeepsItsStructure) {
  // Made once: every caller reads the same table.
  EXPECT_EQ(&BuiltInCatalog(), &BuiltInCatalog());
  const int counts[kModCount] = {7, 7, 7, 16, 9, 15, 12, 8};
  int labels = 0;
  std::set<std::string> ostara, tarrow;
  for (int m = 0; m < kModCount; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(CarCount(m), counts[m]);
    EXPECT_LE(BuiltInCatalog().ModLabel[m].size(), 13u);
    EXPECT_TRUE(LettersAndDigits(BuiltInCatalog().ModFolder[m]));
    const std::string& exe = BuiltInCatalog().ModExecutable[m];
    // Must stop the test here, since size() - 4 would wrap around on a shorter name and substr
    // would throw.
    ASSERT_GT(exe.size(), 4u);
    EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
    EXPECT_TRUE(LettersAndDigits(exe.substr(0, exe.size() - 4)));
    for (int c = 0; c < kMaxCars; ++c) {
      const std::string& label = BuiltInCatalog().CarLabel[m][c];
      const std::string& chassis = BuiltInCatalog().ChassisFolder[m][c];
      // Labels fill the slots from 0 without a gap, and the slots past the mod's count stay empty.
      EXPECT_EQ(!label.empty(), c < counts[m]) << c;
      EXPECT_LE(label.size(), 32u);
      labels += !label.empty();
      // Cars can have a label but no chassis folder: mod 3 has 16 cars, and only 0 to 6 have one.
      const bool named = (m <= 3 && c < 7) || (m == 7 && c < 8);
      EXPECT_EQ(!chassis.empty(), named) << c;
      if (named) {
        EXPECT_TRUE(LettersAndDigits(chassis));
      }
      if (m <= 3 && c < 7) {
        EXPECT_EQ(chassis, BuiltInCatalog().ChassisFolder[0][c]);
      }
      if (m == 0 && c < 7) ostara.insert(chassis);
      if (m == 7 && c < 8) tarrow.insert(chassis);
    }
  }
  // 7+7+7+16+9+15+12+8 = 81; a kMaxCars below 16 would skip labels and fail here.
  EXPECT_EQ(labels, 81);
  // A set drops duplicates, so the full size proves the names differ within the group.
  EXPECT_EQ(ostara.size(), 7u);
  EXPECT_EQ(tarrow.size(), 8u);
  for (const auto& name : tarrow) EXPECT_EQ(ostara.count(name), 0u) << name;
  EXPECT_EQ(CarCount(8), -1);
  EXPECT_EQ(CarCount(-1), -1);
  EXPECT_EQ(BuiltInCatalog().CarLabel[3][15].empty(), false);
}

TEST(PathRules, ConcatenateWithoutNormalising) {
  // Written with "/", compared in the system's own separator.
  const auto native = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = kSep[0];
    return path;
  };
  const std::string g = native("/sim");
  EXPECT_EQ(ChassisSoundDir(g, 0, 0), native("/sim/sound/QELTA/Ostara67/Arlet/"));
  EXPECT_EQ(ChassisSoundDir(g, 1, 0), native("/sim/sound/QELTA/Ostara65/Arlet/"));
  // An empty chassis folder leaves its separator behind, hence the doubled one.
  EXPECT_EQ(ChassisSoundDir(g, 4, 5), native("/sim/sound/QELTA/KestrelCadet//"));
  EXPECT_EQ(ProfilePath(g, 3, 12), native("/sim/sound/QELTA/OstaraMix//qelta.ini"));
  EXPECT_EQ(OptionsFilePath(g, 7), native("/sim/Mods/JEX+/TarrowOpen/options/Q3M Engine Sound v1.00.xml"));
  EXPECT_EQ(InstalledSoundDir(g), native("/sim/sound/"));
}

TEST(SharedTables, AddressKeysAndCrossfadeCurve) {
  const ChassisSetting g;  // a setting before any profile is read: empty names, all 0
  for (const auto& names : g.SoundFileNames) EXPECT_TRUE(names.empty());
  for (const auto& slot : g.SoundParams)
    for (int16_t v : slot) EXPECT_EQ(v, 0);
  // Keys step by 4 within a slot and by hex 14 between slots: slot 2, field 1 is 134 + 28 + 4 =
  // 160.
  const char* expected[7][4] = {
      {"00A0D134", "00A0D138", "00A0D13C", "00A0D140"}, {"00A0D148", "00A0D14C", "00A0D150", "00A0D154"},
      {"00A0D15C", "00A0D160", "00A0D164", "00A0D168"}, {"00A0D170", "00A0D174", "00A0D178", "00A0D17C"},
      {"00A0D184", "00A0D188", "00A0D18C", "00A0D190"}, {"00A0D198", "00A0D19C", "00A0D1A0", "00A0D1A4"},
      {"00A0D1AC", "00A0D1B0", "00A0D1B4", "00A0D1B8"}};
  for (int s = 0; s < 7; ++s)
    for (int f = 0; f < 4; ++f) EXPECT_EQ(BuiltInPatchAddressKeys()[s][f], expected[s][f]);
  // Bit patterns of 32-bit floats, falling from 1.0 (3F800000) to 0, compared exactly because a
  // rounding tolerance would hide a changed last bit.
  const uint32_t bits[11] = {0x3F800000, 0x3F79999A, 0x3F6E147B, 0x3F5EB852, 0x3F4CCCCD, 0x3F333333,
                             0x3F147AE1, 0x3EE66666, 0x3E99999A, 0x3E19999A, 0x00000000};
  for (int i = 0; i < 11; ++i) {
    uint32_t actual;
    std::memcpy(&actual, &BuiltInCrossfadeTable()[i], 4);
    EXPECT_EQ(actual, bits[i]) << i;
  }
}

}  // namespace
}  // namespace vornak
