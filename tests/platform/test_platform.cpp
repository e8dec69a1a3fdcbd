/*
 * Checks the platform layer's file and number helpers against small fixed inputs. The file tests
 * build what they need in a temporary folder of their own, then compare what a helper returns,
 * leaves on disk or throws. A refusal has to arrive as a Failure whose text holds both the path
 * and the reason, and the expected reason comes from test::ReasonText instead of being spelled out
 * here. The number test touches no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "temp_dir.h"
#include "test_system.h"

namespace vornak {
namespace {

TEST(FileExists, CountsOnlyVisiblePlainFiles) {
  test::TempDir dir;
  dir.Write("sound/qelta.ini", "x");
  dir.Write("sound/.hidden.wav", "x");
  // A folder with a sound file's name shows that the name alone is not enough to count.
  std::filesystem::create_directories(dir.Path() + "/sound/folder.wav");
  const std::string base = dir.Path() + "/sound/";
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {base + "qelta.ini", true},
      {dir.Path() + "/sound//qelta.ini", true},  // a doubled separator is one
      {base + "missing.ini", false},
      {base + "folder.wav", false},
      {base + ".hidden.wav", false},
      {base, false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(c.path), c.exists);
  }
}

TEST(WriteFileAtomically, ReplacesWholeFileAndLeavesNoTemporary) {
  test::TempDir dir;
  // The old text is longer than the new one on purpose: overwriting in place without truncating
  // would leave "new contents that are longer".
  const std::string path = dir.Write("a.txt", "old contents that are longer");
  WriteFileAtomically(path, "new");
  EXPECT_EQ(test::ReadAll(path), "new");
  int entries = 0;
  // The iterator skips only "." and "..", so a leftover temporary with a hidden name would be
  // counted too.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomically, RefusesWithReasonAndKeepsOldBytes) {
  test::TempDir dir;
  const std::string read_only = dir.Write("ro.txt", "keep me");
  test::MakeReadOnly(read_only);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {read_only, test::ReasonText(test::Reason::kDenied)},
      {dir.Path() + "/no/such/folder/f.txt", test::ReasonText(test::Reason::kNoSuchFolder)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      WriteFileAtomically(c.path, "new");
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.path), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
    }
  }
  // Read after both refusals, so a write that truncated the file before failing would show here.
  EXPECT_EQ(test::ReadAll(read_only), "keep me");
}

// A read that fails must not pass for a short or empty file: an install would copy it.
TEST(ReadFileBytes, ReadsEveryByteOrFailsWithTheReason) {
  test::TempDir dir;
  // The explicit length 7 keeps the NUL and the two bytes after it; without it the string would
  // end at "RIFF". With the filler the file holds 200007 bytes.
  const std::string bytes = std::string("RIFF\0\r\n", 7) + std::string(200000, '\x7f');
  EXPECT_EQ(ReadFileBytes(dir.Write("rec.wav", bytes)), bytes);
  std::filesystem::create_directories(dir.Path() + "/folder.wav");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.Path() + "/folder.wav", test::ReasonText(test::Reason::kIsAFolder)},
      {dir.Path() + "/missing.wav", test::ReasonText(test::Reason::kNoSuchFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadFileBytes(c.path);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.path), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
    }
  }
}

TEST(Numbers, NumberTextAndLeadingNumber) {
  // A number that is not negative gets a space where the minus sign would stand.
  EXPECT_EQ(NumberText(3), " 3");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-12), "-12");
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},        {"abc", 0},    {"  42", 42}, {"2.5", 2.5}, {"-0.5", -0.5}, {"+7", 7},  {"12abc", 12},
      {"1.2.3", 1.2}, {"-.5", -0.5}, {"5.", 5},    {"1e5", 1},   {"- 3", 0},     {"\t9", 9}, {"40000", 40000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value);
  }
  // Beyond a double's range: still huge (so a range check refuses it), or a vanishing fraction.
  EXPECT_EQ(LeadingNumber("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("-" + std::string(400, '9')), -std::numeric_limits<double>::infinity());
  // This is 1e-401, below the smallest double above zero (about 4.9e-324), so it rounds to 0.
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
  // Ties go to the even neighbour: rounding half away from zero would give 3 and -3 for 2.5 and
  // -2.5, and truncating would give 3 for 3.5.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

}  // namespace
}  // namespace vornak
