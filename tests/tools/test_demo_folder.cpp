#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "click_measure.h"
#include "loader/catalog.h"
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

// The samples of a 16-bit mono WAV as the generator writes it (a 44-byte header).
std::vector<int16_t> WavSamples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// Above any sample-to-sample step of a smooth recording: the demo's combustion noise
// peaks at up to about 10 times its local median, a corner in the waveform at 13 and
// far more.
constexpr double kClickRatio = 12;

class DemoFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_summary = WriteDemoFolder(m_dir.Path());
    m_g = m_dir.Path();
  }
  test::TempDir m_dir;
  std::string m_g;  // the simulator folder
  DemoSummary m_summary;
};

TEST_F(DemoFolderTest, EveryCarHasAnEngineProfileWithItsRecordings) {
  std::set<int> types_used;
  for (int mod = 0; mod < kModCount; ++mod)
    for (int car = 0; car < CarCount(mod); ++car) {
      SCOPED_TRACE("mod " + std::to_string(mod) + " car " + std::to_string(car));
      const std::string path = ProfilePath(m_g, mod, car);
      ASSERT_TRUE(FileExists(path)) << path;
      const std::string text = ReadFileBytes(path);
      const ChassisSetting profile = ParseProfile(text);  // throws on a damaged profile
      EXPECT_EQ(FormatProfile(profile), text);            // the exact file format
      const auto& p = profile.SoundParams;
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
        const std::string wav_path = ChassisSoundDir(m_g, mod, car) + profile.SoundFileNames[slot];
        ASSERT_TRUE(FileExists(wav_path)) << wav_path;
        const std::string wav = ReadFileBytes(wav_path);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(U16(wav, 20), 1);  // PCM
        EXPECT_EQ(U16(wav, 22), 1);  // mono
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
  for (const auto& slot : BuiltInPatchAddressKeys()) keys.insert(keys.end(), slot.begin(), slot.end());
  for (const char* k : {"00A0D1D0", "00A0D1D4", "00A0D1D8", "00A0D1DC", "00A0D1E0", "00A0D1E4", "00A0D1E8", "00A0D1EC",
                        "00A0D1F0", "00A0D1F4", "00A0D1F8"})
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
    EXPECT_TRUE(FileExists(m_g + kSep + BuiltInCatalog().ModExecutable[mod]));
  }
  for (int slot = 0; slot < kSlotCount; ++slot)
    EXPECT_TRUE(FileExists(InstalledSoundDir(m_g) + "snd" + std::to_string(slot) + ".wav"));
}

TEST_F(DemoFolderTest, RunningAgainRewritesTheSameBytes) {
  const auto first = Snapshot(m_dir.Path());
  // A user's edit and a deleted executable are put back as they were.
  const std::string profile = ProfilePath(m_g, 0, 0);
  WriteFileAtomically(profile, "0,0,0,0,\"\"\r\n");
  DeleteFile(m_g + kSep + BuiltInCatalog().ModExecutable[3]);
  WriteDemoFolder(m_dir.Path() + "/");
  EXPECT_EQ(Snapshot(m_dir.Path()), first);  // no temporary files left behind either

  test::TempDir other;
  WriteDemoFolder(other.Path());
  EXPECT_TRUE(Snapshot(other.Path()) == first) << "the bytes must not depend on the folder's location";
}

TEST_F(DemoFolderTest, EveryRecordingLoopsWithoutAClick) {
  int recordings = 0;
  for (const auto& [path, bytes] : Snapshot(m_dir.Path())) {
    if (!path.ends_with(".wav")) continue;
    ++recordings;
    const std::vector<int16_t> samples = WavSamples(bytes);
    ASSERT_FALSE(samples.empty()) << path;
    const test::ClickMeasure m = test::MeasureClicks(samples);
    EXPECT_LT(m.worst_ratio, kClickRatio) << path << ": a click at sample " << m.worst_at << " of " << samples.size();
    EXPECT_LT(m.seam_ratio, kClickRatio) << path << ": a click where the loop wraps round";
    // Across the seam the waveform moves no further than it does between neighbours inside.
    int inner_step = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      inner_step = std::max(inner_step, std::abs(samples[i] - samples[i - 1]));
    EXPECT_LE(std::abs(samples.front() - samples.back()), inner_step) << path;
  }
  EXPECT_EQ(recordings, m_summary.chassis_folders * 7 + kSlotCount);
}

// The measure itself: smooth loops pass, a corner inside or a seam that does not
// close stands out, however loud the recording is around it.
TEST(ClickMeasure, FindsCornersInsideAndAtTheSeam) {
  struct Case {
    const char* name;
    double cycles;  // of a 440 Hz-ish tone over the loop
    int step_at;    // sample given a sudden offset, or -1
    double noise;   // broadband hiss, relative to the tone
    bool clicks;
  };
  const Case cases[] = {
      {"whole periods", 440, -1, 0, false},
      {"whole periods with hiss", 440, -1, 0.03, false},
      {"half a period left over at the seam", 440.5, -1, 0, true},
      {"a step inside", 440, 9000, 0, true},
      {"a step inside under hiss", 440, 9000, 0.03, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int n = 22050;
    // Hiss as an engine's combustion noise is: dull above a few kilohertz, and
    // filtered twice round the loop so that it loops too.
    std::vector<double> white(n), hiss(n);
    uint64_t state = 1;
    for (double& w : white) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      w = static_cast<double>(state >> 11) * 0x1.0p-53 * 2 - 1;
    }
    const double a = std::exp(-2 * std::numbers::pi * 3000 / n);
    double y = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < white.size(); ++i) hiss[i] = y = (1 - a) * white[i] + a * y;
    std::vector<int16_t> samples(n);
    for (int i = 0; i < n; ++i) {
      double x = std::sin(2 * std::numbers::pi * c.cycles * i / n) + c.noise * hiss[static_cast<size_t>(i)];
      if (c.step_at >= 0 && i >= c.step_at) x += 0.3;
      samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(15000 * x));
    }
    const test::ClickMeasure m = test::MeasureClicks(samples);
    EXPECT_EQ(m.worst_ratio >= kClickRatio, c.clicks) << "worst ratio " << m.worst_ratio << " at " << m.worst_at;
  }
}

TEST(DemoFolder, RefusesAFileWhereAFolderMustGo) {
  test::TempDir dir;
  dir.Write("sim/sound", "not a folder");
  EXPECT_THROW(WriteDemoFolder(dir.Path() + "/sim"), Failure);
}

}  // namespace
}  // namespace vornak::demo

namespace vornak::demo {
namespace {

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TEST(MixedCaseDemo, SameFilesInOtherCasesWithTheKeptModExact) {
  test::TempDir exact, mixed;
  WriteDemoFolder(exact.Path());
  WriteDemoFolder(mixed.Path(), true);
  const auto want = Snapshot(exact.Path());
  const auto got = Snapshot(mixed.Path());
  ASSERT_EQ(got.size(), want.size());
  std::map<std::string, std::string> by_lower;
  for (const auto& [path, bytes] : got) by_lower[Lowered(path)] = bytes;
  ASSERT_EQ(by_lower.size(), got.size()) << "two names differ only in case";
  int other_case = 0;
  for (const auto& [path, bytes] : want) {
    SCOPED_TRACE(path);
    ASSERT_EQ(by_lower.count(Lowered(path)), 1u);
    EXPECT_EQ(by_lower[Lowered(path)], bytes);
    other_case += got.count(path) == 0;
  }
  EXPECT_GT(other_case, static_cast<int>(want.size()) / 2);
  // The kept mod is spelled as the catalog spells it, below its mod folder.
  const std::string kept =
      BuiltInCatalog().ModFolder[kExactCaseMod] + "/" + BuiltInCatalog().ChassisFolder[kExactCaseMod][0] + "/";
  bool found = false;
  for (const auto& [path, bytes] : got) found = found || path.find("/" + kept + "qelta.ini") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vornak::demo
