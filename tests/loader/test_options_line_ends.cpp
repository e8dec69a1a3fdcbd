// An options file is split at the line end it uses most, and any other CR or LF stays a
// byte of its line. Each case goes through the Loader's read and a real install, and
// the options file on disk is compared byte for byte with the one that should result.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "platform/failure.h"
#include "recording_host.h"

namespace vornak {
namespace {

using test::ReadAll;
using namespace std::string_literals;

// Slot 0's Type entry and its value with the fixture's parameters.
const std::string kKey = "<patch address=\"00A0D134\">";
const std::string kSize = "<size>4</size>";
const std::string kData = "<data>FFFFFFFF</data>";
const std::string kValue = "02000000";

struct LineEndCase {
  std::string name;
  std::string in;
  std::string out;  // empty: the install is refused and the file stays as it was
};

std::ostream& operator<<(std::ostream& os, const LineEndCase& c) { return os << c.name; }

// A CR LF file whose key line, the line after it or the data line holds a stray byte
// in its middle or just before its CR LF. Before, each of these was split one line
// too many, and the value went over the wrong line. A stray after the key in its line
// or in the line after it leaves the data line uncertain, so the install is refused;
// in the data line it changes nothing, as that line is replaced whole.
std::vector<LineEndCase> StrayCases() {
  struct Stray {
    const char* name;
    const char* bytes;
    bool at_end;
  };
  const Stray strays[] = {
      {"LfInside", "\n", false}, {"CrInside", "\r", false}, {"EndsLfCrLf", "\n", true}, {"EndsCrCrLf", "\r", true}};
  const struct {
    const char* name;
    std::string line;
  } where[] = {{"KeyLine", kKey}, {"LineAfterKey", kSize}, {"DataLine", kData}};
  std::vector<LineEndCase> cases;
  for (int at = 0; at < 3; ++at)
    for (const auto& stray : strays) {
      std::string in = "<options>\r\n", out = in;
      for (int i = 0; i < 3; ++i) {
        std::string line = where[i].line;
        // Inside: after the key, where a split moves the data line.
        if (i == at) line.insert(stray.at_end ? line.size() : line.size() - 1, stray.bytes);
        in += line + "\r\n";
        out += (i == 2 ? kValue : line) + "\r\n";
      }
      in += "</options>\r\n";
      out += "</options>\r\n";
      if (at < 2) out.clear();
      cases.push_back({std::string(where[at].name) + stray.name, in, out});
    }
  return cases;
}

// The same entry in a file with one line end throughout, written with `end`.
std::string Entry(const std::string& end, const std::string& data, bool last_end = true) {
  return "<options>" + end + kKey + end + kSize + end + data + end + "</options>" + (last_end ? end : "");
}

std::vector<LineEndCase> FileCases() {
  return {
      {"CanonicalCrLf", Entry("\r\n", kData), Entry("\r\n", kValue)},
      {"CrLfLastLineWithoutLineEnd", Entry("\r\n", kData, false), Entry("\r\n", kValue)},
      {"CrLfDataLineIsTheLastWithoutLineEnd", "<o>\r\n" + kKey + "\r\n" + kSize + "\r\n" + kData,
       "<o>\r\n" + kKey + "\r\n" + kSize + "\r\n" + kValue + "\r\n"},
      {"LfOnly", Entry("\n", kData), Entry("\n", kValue)},
      {"LfOnlyLastLineWithoutLineEnd", Entry("\n", kData, false), Entry("\n", kValue)},
      {"CrOnly", Entry("\r", kData), Entry("\r", kValue)},
      {"CrOnlyLastLineWithoutLineEnd", Entry("\r", kData, false), Entry("\r", kValue)},
      // Four CR LF against one LF: the LF joins the first two lines, and the key line
      // is then the first.
      {"MoreCrLfThanLf", "<options>\n" + kKey + "\r\n" + kSize + "\r\n" + kData + "\r\n</options>\r\n",
       "<options>\n" + kKey + "\r\n" + kSize + "\r\n" + kValue + "\r\n</options>\r\n"},
      // Four LF against one CR LF: the CR stays at the end of its line and is written back.
      {"MoreLfThanCrLf", "<options>\r\n" + kKey + "\n" + kSize + "\n" + kData + "\n</options>\n",
       "<options>\r\n" + kKey + "\n" + kSize + "\n" + kValue + "\n</options>\n"},
      {"MoreLfThanCrLfDataLineEndsCrLf", "<options>\n" + kKey + "\n" + kSize + "\n" + kData + "\r\n</options>\n",
       "<options>\n" + kKey + "\n" + kSize + "\n" + kValue + "\n</options>\n"},
      // Two of each: CR LF wins, and the LF stays inside its line.
      {"TieCrLfAndLf", "a\nb\n" + kKey + "\r\n" + kSize + "\r\n" + kData,
       "a\nb\n" + kKey + "\r\n" + kSize + "\r\n" + kValue + "\r\n"},
      // Two LF, two lone CR, no CR LF: LF wins.
      {"TieLfAndCr", "a\rb\r" + kKey + "\n" + kSize + "\n" + kData,
       "a\rb\r" + kKey + "\n" + kSize + "\n" + kValue + "\n"},
      // The same ties with the stray bytes after the key: which line is the data line is
      // uncertain (kData is three below the key as the bytes read, "x" two below as the
      // file's line ends count), so the install is refused.
      {"TieCrLfAndLfStrayLfAfterTheKeyIsRefused", kKey + "\r\n" + kSize + "\n" + kData + "\r\nx\n", ""},
      {"TieLfAndCrStrayCrAfterTheKeyIsRefused", kKey + "\n" + kSize + "\r" + kData + "\nx\r", ""},
      // An LF after the final CR would make a fourth CR LF against three LF, and the file
      // would read back as CR LF: the last line stays without its line end.
      {"LfNearlyEvenLastLineEndingInCrGetsNoLineEnd", kKey + "\n" + kSize + "\n" + kData + "\na\r\nb\r\nc\r",
       kKey + "\n" + kSize + "\n" + kValue + "\na\r\nb\r\nc\r"},
      {"NoLineEndAtAll", "<options></options>", "<options></options>\r\n"},
      {"Empty", "", ""},
      // The key on the line before the last, once the stray LF no longer splits.
      {"KeyOnTheLastTwoLinesIsStillRefused", "<options>\r\n" + kKey + "\r\n" + kSize + "\n" + kData + "\r\n", ""},
      {"LfOnlyKeyOnTheLastTwoLinesIsStillRefused", "<options>\n" + kKey + "\n" + kSize + "\n", ""},
  };
}

std::vector<LineEndCase> AllCases() {
  std::vector<LineEndCase> cases = FileCases();
  for (auto& c : StrayCases()) cases.push_back(std::move(c));
  return cases;
}

class OptionsFileLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(OptionsFileLineEnds, InstallWritesTheFileBackWithItsOwnLineEnds) {
  const LineEndCase& c = GetParam();
  test::SimFolder sim;
  sim.dir.Write(sim.Options(), c.in);
  test::RecordingHost host;
  Loader loader(sim.dir.Path(), host);
  loader.FormLoad();
  ASSERT_TRUE(host.messages.empty());
  ASSERT_TRUE(loader.CommandsEnabled());

  bool ended = false;
  try {
    SaveClick(loader);
  } catch (const test::ProgramEnded&) {
    ended = true;
  }
  const bool refused = c.out.empty() && !c.in.empty();
  EXPECT_EQ(ended, !refused);
  EXPECT_EQ(host.messages.size(), refused ? 1u : 0u);
  EXPECT_EQ(ReadAll(sim.Options()), refused ? c.in : c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsFileLineEnds, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// The fixture's options file as lines, each with its own line end, so that a case can
// write one entry with other line ends or put stray bytes into one of its lines.
struct FixtureLines {
  std::vector<std::string> lines = SplitLines(test::FixtureOptionsText());
  std::vector<std::string> ends = std::vector<std::string>(lines.size(), "\r\n");

  // Entry i (in patch order) has its key on this line, then its size, data and closing lines.
  static size_t KeyLine(int entry) { return 2 + 4 * static_cast<size_t>(entry); }
  void SetEnds(const std::string& end) { ends.assign(lines.size(), end); }
  // The line ends of `count` lines of entry i, from its key line on.
  void EndEntry(int entry, const std::string& end, int count = 3) {
    for (int i = 0; i < count; ++i) ends[KeyLine(entry) + static_cast<size_t>(i)] = end;
  }
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i];
    return text;
  }
};

SoundParamTable FixturePatchParams() { return test::kFixtureParams; }

// Each byte of `text` as UTF-16: the byte, then 0 (little-endian), or the other way.
std::string Utf16(const std::string& text, bool little_endian, bool mark) {
  std::string out = mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : text) out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

struct PatchRefusalCase {
  std::string name;
  std::function<void(FixtureLines&)> arrange;
  // Parts of the refusal the Loader shows; none: the install patches the 39 data lines.
  std::vector<std::string> refusal;
  std::function<std::string(const std::string&)> encode = nullptr;  // the file's bytes from its text
};

std::ostream& operator<<(std::ostream& os, const PatchRefusalCase& c) { return os << c.name; }

// Entry 5 is slot 1 MinRpm (00A0D14C), its key on line 23; entry 6 is slot 1 MaxRpm
// (00A0D150); entry 38 is crossfade 10 (00A0D1F8), its key on line 155.
std::vector<PatchRefusalCase> PatchRefusalCases() {
  const auto utf16 = [](bool little_endian, bool mark) {
    return [=](const std::string& text) { return Utf16(text, little_endian, mark); };
  };
  const auto drop_size_and_data = [](FixtureLines& f) {
    const auto at = static_cast<std::ptrdiff_t>(FixtureLines::KeyLine(5) + 1);
    f.lines.erase(f.lines.begin() + at, f.lines.begin() + at + 2);
    f.ends.erase(f.ends.begin() + at, f.ends.begin() + at + 2);
  };
  return {
      // The entry's three lines split as one, so two lines below it is the next entry's.
      {"CrLfFileOneEntryInLf",
       [](FixtureLines& f) { f.EndEntry(5, "\n"); },
       {"cannot be patched", "00A0D14C", "slot 1 MinRpm", "line 23", "an LF"}},
      {"CrLfFileLastEntryInLf",
       [](FixtureLines& f) { f.EndEntry(38, "\n", 4); },
       {"cannot be patched", "00A0D1F8", "crossfade 10", "line 155", "an LF"}},
      {"CrLfFileOneKeyLineEndsCrCrLf",
       [](FixtureLines& f) { f.ends[FixtureLines::KeyLine(5)] = "\r\r\n"; },
       {"cannot be patched", "00A0D14C", "slot 1 MinRpm", "line 23", "a CR"}},
      {"LfFileOneEntryInCrLf",
       [](FixtureLines& f) {
         f.SetEnds("\n");
         f.EndEntry(5, "\r\n");
       },
       {"cannot be patched", "00A0D14C", "slot 1 MinRpm", "line 23", "a CR"}},
      // The data line runs on into the next entry's key line, which the value would replace.
      {"CrLfFileDataLineRunsIntoTheNextEntryInLf",
       [](FixtureLines& f) {
         f.ends[FixtureLines::KeyLine(5) + 2] = "\n";
         f.ends[FixtureLines::KeyLine(5) + 3] = "\n";
       },
       {"cannot be patched", "00A0D14C", "slot 1 MinRpm", "line 23", "line 25", "00A0D150", "slot 1 MaxRpm"}},
      {"EntryWithoutItsSizeAndDataLines",
       drop_size_and_data,
       {"cannot be patched", "00A0D14C", "slot 1 MinRpm", "line 23", "line 25", "00A0D150", "slot 1 MaxRpm"}},
      {"Utf16LittleEndianWithMark", [](FixtureLines&) {}, {"UTF-16"}, utf16(true, true)},
      {"Utf16BigEndianWithMark", [](FixtureLines&) {}, {"UTF-16"}, utf16(false, true)},
      {"Utf16LittleEndianWithoutMark", [](FixtureLines&) {}, {"UTF-16"}, utf16(true, false)},
      {"Utf16BigEndianWithoutMark", [](FixtureLines&) {}, {"UTF-16"}, utf16(false, false)},
      // What must still patch: the clean file, a data line with markup and stray bytes of
      // its own (replaced whole), and stray bytes outside each key's stretch to its data.
      {"CleanFile", [](FixtureLines&) {}, {}},
      {"DataLineHoldsMarkupAndStrayBytes",
       [](FixtureLines& f) { f.lines[FixtureLines::KeyLine(5) + 2] = "    <data>FF\rFF\nFFFF</data> <!-- was 0 -->"; },
       {}},
      {"CrLfFileStrayBytesBeforeTheKeyAndAfterTheData",
       [](FixtureLines& f) {
         f.lines[0] += "\r";
         f.lines[FixtureLines::KeyLine(5)] = "  <patch\r\n address=\"00A0D14C\">";
         f.lines[FixtureLines::KeyLine(5) + 3] = "  </pat\rch>\n";
       },
       {}},
      {"LfFileOneClosingLineInCrLf",
       [](FixtureLines& f) {
         f.SetEnds("\n");
         f.ends[FixtureLines::KeyLine(5) + 3] = "\r\n";
       },
       {}},
  };
}

class OptionsPatchRefusals : public ::testing::TestWithParam<PatchRefusalCase> {};

TEST_P(OptionsPatchRefusals, AmbiguousEntriesAreRefusedBeforeAnyChange) {
  const PatchRefusalCase& c = GetParam();
  FixtureLines file;
  c.arrange(file);
  const std::string in = c.encode ? c.encode(file.Text()) : file.Text();
  test::SimFolder sim;
  sim.dir.Write(sim.Options(), in);
  const auto before = sim.Snapshot();
  test::RecordingHost host;
  Loader loader(sim.dir.Path(), host);
  loader.FormLoad();
  ASSERT_TRUE(host.messages.empty());

  bool ended = false;
  try {
    SaveClick(loader);
  } catch (const test::ProgramEnded&) {
    ended = true;
  }
  if (c.refusal.empty()) {
    EXPECT_TRUE(ended);
    EXPECT_TRUE(host.messages.empty());
    // Exactly the 39 data lines change, to what they become in the clean file.
    std::vector<std::string> clean = FixtureLines().lines;
    PatchOptionsLines(FixturePatchParams(), clean);
    FixtureLines expected = file;
    for (int i = 0; i < 39; ++i) expected.lines[FixtureLines::KeyLine(i) + 2] = clean[FixtureLines::KeyLine(i) + 2];
    EXPECT_EQ(ReadAll(sim.Options()), expected.Text());
    return;
  }
  EXPECT_FALSE(ended);
  ASSERT_EQ(host.messages.size(), 1u);
  for (const std::string& part : c.refusal) EXPECT_NE(host.messages[0].text.find(part), std::string::npos) << part;
  EXPECT_EQ(sim.Snapshot(), before);
  EXPECT_EQ(loader.OptionsFileLines, SplitOptionsFile(in));

  // The patch itself refuses with the lines as they were.
  if (c.encode) return;
  const std::vector<std::string> lines = SplitLines(in);
  std::vector<std::string> patched = lines;
  EXPECT_THROW(PatchOptionsLines(FixturePatchParams(), patched), Failure);
  EXPECT_EQ(patched, lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsPatchRefusals, ::testing::ValuesIn(PatchRefusalCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Utf16Description, TellsUtf16ByItsMarkOrItsZeroBytes) {
  const std::string mark = "it starts with a UTF-16 byte order mark";
  const std::string zeros = "every other byte of its start is 0, as in UTF-16 text without a byte order mark";
  const struct {
    const char* what;
    std::string text;
    std::string description;
  } cases[] = {
      {"empty", "", ""},
      {"single-byte XML", "<?xml version=\"1.0\"?>\r\n<options>\r\n", ""},
      {"little-endian mark", "\xFF\xFE<\0?\0"s, mark},
      {"big-endian mark", "\xFE\xFF\0<\0?"s, mark},
      {"mark alone", "\xFF\xFE", mark},
      {"little-endian without mark", "<\0?\0x\0m\0l\0"s, zeros},
      {"big-endian without mark", "\0<\0?\0x\0"s, zeros},
      // The first line is CR 0 alone; the bytes after it still count.
      {"little-endian starting with an empty line", "\r\0\n\0<\0?\0x\0"s, zeros},
      {"one character and its 0 only", "<\0"s, ""},
      {"zeros only", "\0\0\0\0\0\0"s, ""},
      {"single-byte text holding a 0", "ab\0\0cd"s, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OptionsFileContent file = SplitOptionsFile(c.text);
    EXPECT_EQ(Utf16Description(file), c.description);
    EXPECT_EQ(StartsWithUtf16Mark(file), !c.description.empty());
  }
}

TEST(DominantLineEnd, CountsEachKindOverTheWholeText) {
  const struct {
    const char* text;
    LineEnd end;
  } cases[] = {
      {"", LineEnd::CrLf},          {"no line end", LineEnd::CrLf}, {"a\r\nb\nc\r\n", LineEnd::CrLf},
      {"a\nb\r\nc\n", LineEnd::Lf}, {"a\rb\nc\r", LineEnd::Cr},     {"a\r\r\nb\r\n", LineEnd::CrLf},
      {"a\r\nb\n", LineEnd::CrLf},  {"a\r\nb\r", LineEnd::CrLf},    {"a\nb\r", LineEnd::Lf},
      {"a\n\r\n\n", LineEnd::Lf},   {"\r\r\n\r", LineEnd::Cr},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (char ch : std::string(c.text)) shown += ch == '\r' ? "<CR>" : ch == '\n' ? "<LF>" : std::string(1, ch);
    SCOPED_TRACE(shown);
    EXPECT_EQ(DominantLineEnd(c.text), c.end);
  }
}

}  // namespace
}  // namespace vornak
