#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "loader/globals.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "make_demo/demo_folder.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak::demo {
namespace {

namespace fs = std::filesystem;

// Every file under `root`, by its path relative to it.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = ReadFileBytes(entry.path().string());
  return files;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

class DemoFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDemoFolder(m_dir.Path());
    m_g.ProgramFolder = m_dir.Path();
    BuildPatchAddressKeys(m_g);
    FillCatalog(m_g);
  }
  test::TempDir m_dir;
  Globals m_g;
};

TEST_F(DemoFolderTest, EveryCarHasAnEngineProfileWithItsRecordings) {
  std::set<int> types_used;
  for (int mod = 0; mod < kModCount; ++mod)
    for (int car = 0; car < CarCount(mod); ++car) {
      SCOPED_TRACE("mod " + std::to_string(mod) + " car " + std::to_string(car));
      const std::string path = ProfilePath(m_g, mod, car);
      ASSERT_TRUE(FileExists(path)) << path;
      const std::string text = ReadFileBytes(path);
      const ProfileParse parse = ParseProfile(text);
      ASSERT_TRUE(parse.ok);
      EXPECT_EQ(FormatProfile(parse.profile.params, parse.profile.names), text);  // the exact file format
      const auto& p = parse.profile.params;
      EXPECT_TRUE(p[0][kType] == 0 || p[0][kType] == 2 || p[0][kType] == 4 || p[0][kType] == 6);
      EXPECT_EQ(p[1][kType], p[0][kType]);
      EXPECT_LT(p[1][kMinRpm], p[0][kMaxRpm]) << "the crossfade pair must overlap";
      for (int slot = 0; slot < kSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        types_used.insert(p[slot][kType]);
        EXPECT_GE(p[slot][kMinRpm], 800);
        EXPECT_LT(p[slot][kMinRpm], p[slot][kMaxRpm]);
        EXPECT_LE(p[slot][kMaxRpm], 9500);
        EXPECT_GE(p[slot][kVolume], 0);
        EXPECT_LE(p[slot][kVolume], 100);
        const std::string wav_path = ChassisSoundDir(m_g, mod, car) + parse.profile.names[slot];
        ASSERT_TRUE(FileExists(wav_path)) << wav_path;
        const std::string wav = ReadFileBytes(wav_path);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(U16(wav, 20), 1);      // PCM
        EXPECT_EQ(U16(wav, 22), 1);      // mono
        EXPECT_EQ(U32(wav, 24), 22050u);
        EXPECT_EQ(U16(wav, 34), 16);
        EXPECT_EQ(U32(wav, 40), wav.size() - 44);
        EXPECT_TRUE(U32(wav, 40) >= 22050 * 2 && U32(wav, 40) <= 2 * 22050 * 2) << "one or two seconds";
      }
    }
  EXPECT_EQ(types_used, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(DemoFolderTest, OptionsFilesHoldEveryKeyOnceWithItsDataLine) {
  std::vector<std::string> keys;
  for (const auto& slot : m_g.PatchAddressKeys) keys.insert(keys.end(), slot.begin(), slot.end());
  for (const char* k : {"00A0D1D0", "00A0D1D4", "00A0D1D8", "00A0D1DC", "00A0D1E0", "00A0D1E4", "00A0D1E8",
                        "00A0D1EC", "00A0D1F0", "00A0D1F4", "00A0D1F8"})
    keys.push_back(k);
  ASSERT_EQ(keys.size(), 39u);
  for (int mod = 0; mod < kModCount; ++mod) {
    SCOPED_TRACE("mod " + std::to_string(mod));
    const std::string text = ReadFileBytes(OptionsFilePath(m_g, mod));
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
      }
    }
    ASSERT_TRUE(text.ends_with("\r\n"));
    const std::vector<std::string> lines = SplitLines(text);
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      std::vector<size_t> hits;
      for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(key) != std::string::npos) hits.push_back(k);
      ASSERT_EQ(hits.size(), 1u);
      ASSERT_LT(hits[0] + 2, lines.size());
      const std::string& data = lines[hits[0] + 2];
      EXPECT_EQ(data.size(), 8u) << "a data line holds the bare value: " << data;
      EXPECT_EQ(data.find_first_not_of("0123456789ABCDEF"), std::string::npos) << data;
    }
    EXPECT_TRUE(FileExists(m_g.ProgramFolder + kSep + m_g.Catalog.ModExecutable[mod]));
  }
  for (int slot = 0; slot < kSlotCount; ++slot)
    EXPECT_TRUE(FileExists(InstalledSoundDir(m_g) + "snd" + std::to_string(slot) + ".wav"));
}

TEST_F(DemoFolderTest, RunningAgainRewritesTheSameBytes) {
  const auto first = Snapshot(m_dir.Path());
  // A user's edit and a deleted executable are put back as they were.
  const std::string profile = ProfilePath(m_g, 0, 0);
  WriteFileAtomically(profile, "0,0,0,0,\"\"\r\n");
  DeleteFile(m_g.ProgramFolder + kSep + m_g.Catalog.ModExecutable[3]);
  WriteDemoFolder(m_dir.Path() + "/");
  EXPECT_EQ(Snapshot(m_dir.Path()), first);  // no temporary files left behind either

  test::TempDir other;
  WriteDemoFolder(other.Path());
  EXPECT_TRUE(Snapshot(other.Path()) == first) << "the bytes must not depend on the folder's location";
}

TEST(DemoFolder, RefusesAFileWhereAFolderMustGo) {
  test::TempDir dir;
  dir.Write("sim/sound", "not a folder");
  EXPECT_THROW(WriteDemoFolder(dir.Path() + "/sim"), Failure);
}

}  // namespace
}  // namespace vornak::demo
