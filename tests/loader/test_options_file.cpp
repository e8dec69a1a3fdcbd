/*
 * Checks how sound parameters become value texts and how those texts are put into an options file.
 * A key found on line k makes line k + 2 the data line, which is replaced whole by the value text.
 * The tests climb from single values through PatchOptionsLines, which works on lines in memory, to
 * PatchOptionsFile, which also writes the file. Patching is all or nothing: when a Failure is
 * thrown, the lines, the file and its content in memory must be as they were. A randomised test
 * holds the patch against a plain search that applies the same rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "install_fixture.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace vornak {
namespace {

using Lines = std::vector<std::string>;

// Copies the float's bytes into an integer, so that values are compared to the last bit rather
// than within a tolerance.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

SoundParamTable PatchParams() {
  return test::kFixtureParams;  // slot 0: 2, 5000, 20000, 100; slot 1 volume 50
}

TEST(OptionsValueText, WorkedExamplesToTheBit) {
  const SoundParamTable loud = PatchParams();
  SoundParamTable other = PatchParams();
  // Slot 0 gets another volume to show that crossfade point 10 does not depend on it: volumes 100
  // and 37 both give the bits of volume 0.
  other[0][kVolume] = 37;
  struct Case {
    const char* what;
    float value;
    uint32_t bits;
    const char* text;
  };
  // The text lists the float's bytes from lowest to highest, two digits each: 5000 is 0x459C4000,
  // so its bytes 00 40 9C 45 become 00409C45.
  const Case cases[] = {
      {"MinRpm 5000", static_cast<float>(int16_t{5000}), 0x459C4000, "00409C45"},
      {"MaxRpm 20000", static_cast<float>(int16_t{20000}), 0x469C4000, "00409C46"},
      {"Volume 100", VolumeGain(100), 0x405BD345, "45D35B40"},
      {"Volume 50", VolumeGain(50), 0x3D01B588, "88B5013D"},
      {"Volume 0", VolumeGain(0), 0x39991235, "35129939"},
      {"crossfade 1, volume 100", CrossfadeGain(loud, 1), 0x402DE7CE, "CEE72D40"},
      {"crossfade 10, volume 100", CrossfadeGain(loud, 10), 0x39991235, "35129939"},
      {"crossfade 10, volume 37", CrossfadeGain(other, 10), 0x39991235, "35129939"},
      // Crossfade point 0 scales by 1.0, so it is the slot's own volume gain.
      {"crossfade 0, volume 100", CrossfadeGain(loud, 0), 0x405BD345, "45D35B40"},
      {"byte below 16 keeps its zero", 1.0f, 0x3F800000, "0000803F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Bits(c.value), c.bits);
    EXPECT_EQ(HexByteImage(c.value), c.text);
  }
}

TEST(OptionsValueText, TypeIsHexDigitsWithoutLeadingZeros) {
  // The text is a 0, the hex digits of the 16-bit value, then six zeros. 2 gives the usual eight
  // characters, while 255 gives nine and -1, as FFFF, gives eleven; the longer texts are expected
  // as they are and not cut to eight.
  const std::pair<int16_t, const char*> cases[] = {{2, "02000000"},    {0, "00000000"},     {6, "06000000"},
                                                   {255, "0FF000000"}, {-1, "0FFFF000000"}, {-32768, "08000000000"}};
  for (const auto& [type, text] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(TypeValueText(type), text);
  }
}

TEST(OptionsValueText, CrossfadeKeysStepByFour) {
  // The step of four is counted in hex: key 3 is D0 + 0C = DC and key 10 is D0 + 28 = F8 in the
  // last two digits.
  const auto keys = CrossfadeKeys();
  EXPECT_EQ(keys[0], "00A0D1D0");
  EXPECT_EQ(keys[3], "00A0D1DC");
  EXPECT_EQ(keys[10], "00A0D1F8");
}

TEST(PatchOptionsLines, EdgeCases) {
  const SoundParamTable g = PatchParams();
  struct Case {
    const char* what;
    Lines in;
    Lines out;
  };
  // Entries are patched in a fixed order, slot by slot and then the crossfade points, and that
  // order decides which value survives when two entries share a data line. With slot 0's Type and
  // MinRpm keys on one line, 02000000 is written first and 00409C45 then replaces it.
  const Case cases[] = {
      {"a key on line k replaces line k + 2 only",
       {"head", "<e a=\"00A0D134\">", "<size>4</size>", "old", "tail"},
       {"head", "<e a=\"00A0D134\">", "<size>4</size>", "02000000", "tail"}},
      {"only the first occurrence counts",
       {"00A0D138", "x", "old1", "00A0D138", "x", "old2"},
       {"00A0D138", "x", "00409C45", "00A0D138", "x", "old2"}},
      {"a lower-case key does not match", {"00a0d134", "x", "old"}, {"00a0d134", "x", "old"}},
      {"no keys at all", {"<options>", "</options>"}, {"<options>", "</options>"}},
      {"indentation and markup are replaced whole",
       {"  <patch address=\"00A0D13C\">", "    <size>4</size>", "    <data>FFFFFFFF</data>"},
       {"  <patch address=\"00A0D13C\">", "    <size>4</size>", "00409C46"}},
      {"crossfade 0 follows slot 0's volume, not slot 1's",
       {"00A0D1D0", "x", "old", "00A0D1F8", "x", "old"},
       {"00A0D1D0", "x", "45D35B40", "00A0D1F8", "x", "35129939"}},
      {"slot 1's volume entry", {"00A0D154", "x", "old"}, {"00A0D154", "x", "88B5013D"}},
      {"one line holding two keys names both entries; the later one writes last",
       {"00A0D134/00A0D138", "x", "old"},
       {"00A0D134/00A0D138", "x", "00409C45"}},
      {"a key cut short by the line's start or end is no key",
       {"0A0D134", "x", "old", "00A0D13", "x", "old"},
       {"0A0D134", "x", "old", "00A0D13", "x", "old"}},
      {"a key inside longer hex digits still counts", {"FF00A0D134FF", "x", "old"}, {"FF00A0D134FF", "x", "02000000"}},
      {"CR and LF bytes before the key or in the data line stay, or go with the data line",
       {"a\rb\n00A0D134", "x", "<d>\r\nold\n</d>"},
       {"a\rb\n00A0D134", "x", "02000000"}},
      {"a key that is found on an earlier line is no entry: its second line is overwritten as data",
       {"00A0D154", "x", "00A0D154 again"},
       {"00A0D154", "x", "88B5013D"}},
      {"a CR or LF byte past an entry's data line is no concern of that entry",
       {"00A0D134", "x", "old", "\r\n"},
       {"00A0D134", "x", "02000000", "\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, because the case is const and the patch rewrites the lines in place.
    Lines lines = c.in;
    PatchOptionsLines(g, lines);
    EXPECT_EQ(lines, c.out);
  }
}

// A key is found anywhere in a line, and only its first line is the entry's.
TEST(PatchOptionsLines, AKeyInsideALineNamesItsEntryAndOnlyTheFirstCounts) {
  const SoundParamTable g = PatchParams();
  Lines lines = {"a 00A0D134 b", "x", "old", "00A0D134", "x", "old2"};  // slot 0's Type
  const OptionsPatch report = PatchOptionsLines(g, lines);
  EXPECT_EQ(lines, (Lines{"a 00A0D134 b", "x", "02000000", "00A0D134", "x", "old2"}));
  ASSERT_EQ(report.found.size(), 1u);
  // key_line counts from 0, unlike the line numbers in the refusal messages, which count from 1.
  EXPECT_EQ(report.found[0].key_line, 0u);
  EXPECT_EQ(report.found[0].old_text, "old");
}

// Where the line that holds an entry's value is uncertain or holds another entry, the
// patch names the entry, its key and the lines, and changes nothing.
TEST(PatchOptionsLines, UncertainDataLineIsRefusedAndChangesNothing) {
  const SoundParamTable g = PatchParams();
  struct Case {
    const char* what;
    Lines in;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"LF after the key in its line",
       {"a", "00A0D134\n\">", "x", "old", "y"},
       {"00A0D134", "slot 0 Type", "line 2", "an LF on line 2"}},
      {"CR after the key, at its line's end", {"00A0D134\r", "x", "old"}, {"00A0D134", "line 1", "a CR on line 1"}},
      {"LF in the line after the key", {"00A0D134", "<size>\n4", "old"}, {"line 1", "an LF on line 2"}},
      {"CR at the end of the line after the key", {"00A0D134", "x\r", "old"}, {"line 1", "a CR on line 2"}},
      // Found before the last two lines are counted: the stray byte is why they are short.
      {"LF after the key on the last line", {"a", "00A0D134\nx\nold"}, {"line 2", "an LF on line 2"}},
      {"the data line holds the next entry's key",
       {"00A0D134", "x", "00A0D138 old", "x", "data"},
       {"00A0D134", "slot 0 Type", "on line 1", "on line 3", "00A0D138", "slot 0 MinRpm"}},
      {"a later entry's data line is where an entry patched before it was found",
       {"00A0D1F8", "x", "a 00A0D134", "x", "old"},
       {"00A0D1F8", "crossfade 10", "on line 1", "on line 3", "00A0D134", "slot 0 Type"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines lines = c.in;
    try {
      PatchOptionsLines(g, lines);
      // Reached only if the patch returned normally, so a case that is wrongly accepted fails
      // here.
      ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
      // Looks for parts of the message and not its full wording, so the text may be rephrased as
      // long as it still names the entry, the key and the lines.
      for (const std::string& part : c.parts)
        EXPECT_NE(std::string(failure.what()).find(part), std::string::npos) << part << " in: " << failure.what();
    }
    EXPECT_EQ(lines, c.in);
  }
}

TEST(PatchOptionsLines, KeyOnOneOfTheLastTwoLinesIsRefusedAndChangesNothing) {
  const SoundParamTable g = PatchParams();
  const Lines cases[] = {{"00A0D134", "x", "old", "00A0D138", "x"}, {"00A0D134", "x", "old", "y", "00A0D1F8"}};
  for (const auto& in : cases) {
    SCOPED_TRACE(in.back());
    Lines lines = in;
    try {
      PatchOptionsLines(g, lines);
      ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("line"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(lines, in);
  }
}

TEST(PatchOptionsLines, FullFileChangesExactlyTheThirtyNineDataLines) {
  const SoundParamTable g = PatchParams();
  const Lines before = SplitLines(test::FixtureOptionsText());
  Lines after = before;
  const OptionsPatch report = PatchOptionsLines(g, after);
  // Seven slots with four fields each make 28 entries, and eleven crossfade points bring them to
  // 39. That is also why found[28] is crossfade 0.
  ASSERT_EQ(report.found.size(), 39u);
  EXPECT_TRUE(report.absent_keys.empty());
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> data_lines;
  for (const auto& entry : report.found) data_lines.push_back(entry.key_line + 2);
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    // The comparison works in both directions: a data line that kept its text fails just as a
    // changed line elsewhere does.
    const bool is_data = std::find(data_lines.begin(), data_lines.end(), i) != data_lines.end();
    EXPECT_EQ(after[i] != before[i], is_data);
  }
  EXPECT_EQ(report.found[0].label, "slot 0 Type");
  EXPECT_EQ(report.found[0].old_text, "    <data>FFFFFFFF</data>");
  EXPECT_EQ(report.found[0].new_text, "02000000");
  EXPECT_EQ(report.found[28].label, "crossfade 0");
}

// The patch looks each key's line up in an index it keeps as it rewrites lines; on random
// files built from keys, near-keys and value texts it must do exactly what searching every
// line for each key in turn does.
TEST(PatchOptionsLines, AgreesWithSearchingEveryLineForEachKeyInTurn) {
  SoundParamTable g = PatchParams();
  std::vector<std::string> keys;
  // Keys are collected in patch order, the slots' fields before the crossfade points. The model
  // below relies on that, since it pairs key n with text n.
  for (const auto& slot : BuiltInPatchAddressKeys()) keys.insert(keys.end(), slot.begin(), slot.end());
  for (const auto& key : CrossfadeKeys()) keys.push_back(key);
  std::vector<std::string> pieces = keys;
  for (const char* near :
       {"00A0D1", "A0D1", "0A0D1", "00A0D13", "0A0D134", "00a0d134", "<patch address=\"", "\">", " "})
    pieces.emplace_back(near);
  // Most lines hold no key, as in a real file, so that most entries get patched.
  const std::vector<std::string> filler(pieces.begin() + static_cast<std::ptrdiff_t>(keys.size()), pieces.end());
  const std::vector<std::string> strays = {"\r", "\n"};
  pieces.push_back(TypeValueText(static_cast<int16_t>(0xA0D1)));  // a value that holds the four digits

  // The seed is fixed, so a failing round can be repeated with the same standard library; another
  // library's distribution may draw different numbers.
  std::mt19937 rng(1234);
  // Returns a number from 0 to n - 1. n must be at least 1, as 0 - 1 would wrap around to the
  // largest size_t.
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 3000; ++round) {
    // About one value in eight is 0xA0D1, so that written Type texts often contain digits that
    // also occur in the keys and the index has to cope with them.
    for (auto& slot : g)
      for (auto& value : slot) value = static_cast<int16_t>(pick(8) == 0 ? 0xA0D1 : pick(20000));
    // Gives 3 to 32 lines, so an entry's three lines can just fit and keys near the end of the
    // file are common.
    Lines in(3 + pick(30));
    for (auto& line : in) {
      // About a quarter of the lines may draw on keys. A line joins up to three pieces, and about
      // one piece in eighty is a stray CR or LF, rare enough that many rounds are not refused.
      const std::vector<std::string>& from = pick(4) == 0 ? pieces : filler;
      for (size_t n = pick(4); n > 0; --n) line += pick(80) == 0 ? strays[pick(2)] : from[pick(from.size())];
    }

    Lines patched = in;
    // Stays empty when the patch throws, which is how the comparison below recognises a refusal.
    std::optional<OptionsPatch> report;
    try {
      report = PatchOptionsLines(g, patched);
    } catch (const Failure&) {
    }
    // The plain way: each key in patch order, the first line holding it as the lines stand.
    std::vector<std::string> texts;
    for (const auto& slot : g)
      for (int field = 0; field < 4; ++field)
        texts.push_back(field == kType     ? TypeValueText(slot[field])
                        : field == kVolume ? HexByteImage(VolumeGain(slot[field]))
                                           : HexByteImage(static_cast<float>(slot[field])));
    for (int i = 0; i < kCrossfadeCount; ++i) texts.push_back(HexByteImage(CrossfadeGain(g, i)));
    // The model is searched again for each key after the earlier values have been written, so it
    // sees the lines as they stand at that moment, which the patch's index has to reproduce.
    Lines model = in;
    bool refused = false;
    std::vector<std::pair<std::string, size_t>> found;
    std::vector<std::string> absent;
    for (size_t n = 0; n < keys.size(); ++n) {
      const std::string& key = keys[n];
      size_t k = 0;
      while (k < model.size() && model[k].find(key) == std::string::npos) ++k;
      if (k == model.size()) {
        absent.push_back(key);
        continue;
      }
      // A CR or LF after the key in its line or in the next line, or the data line being
      // the first line of any key.
      const auto first_line = [&](const std::string& other) {
        size_t line = 0;
        while (line < model.size() && model[line].find(other) == std::string::npos) ++line;
        // A key that occurs nowhere yields model.size(). That cannot be mistaken for the data
        // line, because k + 2 >= model.size() is tested before this is called.
        return line;
      };
      // The search for CR and LF starts at the key, so a stray byte earlier in the same line does
      // not cause a refusal.
      const size_t at = model[k].find(key);
      if (model[k].find_first_of("\r\n", at) != std::string::npos ||
          (k + 1 < model.size() && model[k + 1].find_first_of("\r\n") != std::string::npos) || k + 2 >= model.size() ||
          std::any_of(keys.begin(), keys.end(), [&](const std::string& other) { return first_line(other) == k + 2; })) {
        // The model may be partly rewritten by now. That does no harm, as a refused round compares
        // the patched lines with the input and not with the model.
        refused = true;
        break;
      }
      found.emplace_back(key, k);
      model[k + 2] = texts[n];
    }
    SCOPED_TRACE(round);
    // Both sides must agree on whether to refuse before the results mean anything, so a mismatch
    // ends the test here.
    ASSERT_EQ(!report, refused);
    if (!report) {
      EXPECT_EQ(patched, in);
      continue;
    }
    std::vector<std::pair<std::string, size_t>> reported;
    for (const auto& e : report->found) reported.emplace_back(e.key, e.key_line);
    EXPECT_EQ(reported, found);
    EXPECT_EQ(report->absent_keys, absent);
    EXPECT_EQ(patched, model);
  }
}

TEST(PatchOptionsFile, WritesEveryLineWithCrLf) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // In the first case the last line, which is also the data line, has no line end; it gets a CR LF
  // when the file is written.
  const Case cases[] = {
      {"last line without a line end", "a\r\n00A0D134\r\nx\r\nold", "a\r\n00A0D134\r\nx\r\n02000000\r\n"},
      {"CR LF everywhere: untouched lines byte for byte", "a \t\r\n00A0D134\r\nx\r\nold\r\n<b>\r\n",
       "a \t\r\n00A0D134\r\nx\r\n02000000\r\n<b>\r\n"},
      {"no keys: written back as read", "<o>\r\n</o>\r\n", "<o>\r\n</o>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const SoundParamTable g = PatchParams();
    const std::string path = dir.Write(OptionsFilePath(dir.Path(), 0), c.in);
    // The content is split from the same text that was written to disk, so memory and file agree
    // before the patch.
    OptionsFileContent file = SplitOptionsFile(c.in);
    PatchOptionsFile(path, g, file);
    EXPECT_EQ(test::ReadAll(path), c.out);
    // The content in memory must equal a fresh split of the new file, so a later patch can start
    // from it without reading the file again.
    EXPECT_EQ(file, SplitOptionsFile(c.out));
  }
}

TEST(PatchOptionsFile, RefusedPatchOrReadOnlyFileLeavesTheFileAsItWas) {
  // Slot 0's MinRpm key is on the last line and has no data line, so the patch is refused although
  // the Type entry above it is complete.
  const std::string refused = "a\r\n00A0D134\r\nx\r\nold\r\n00A0D138\r\n";
  const std::string fine = "a\r\n00A0D134\r\nx\r\nold\r\n";
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only file" : "key on the last line");
    test::TempDir dir;
    const SoundParamTable g = PatchParams();
    const std::string text = read_only ? fine : refused;
    const std::string path = dir.Write(OptionsFilePath(dir.Path(), 0), text);
    // Here the lines can be patched and it is the write that fails. The content in memory must
    // keep the old lines all the same, or it would no longer match the file.
    if (read_only) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    OptionsFileContent file = SplitOptionsFile(text);
    EXPECT_THROW(PatchOptionsFile(path, g, file), Failure);
    EXPECT_EQ(test::ReadAll(path), text);
    EXPECT_EQ(file, SplitOptionsFile(text));
  }
}

}  // namespace
}  // namespace vornak
