// An options file is split at the line end it uses most, and any other CR or LF stays a
// byte of its line. Each case goes through the Loader's read and a real install, and
// the options file on disk is compared byte for byte with the one that should result.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "loader/install.h"
#include "loader/loader.h"
#include "loader/options_lines.h"
#include "recording_host.h"

namespace vornak {
namespace {

using test::ReadAll;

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
// too many, and the value went over the wrong line.
std::vector<LineEndCase> StrayCases() {
  struct Stray {
    const char* name;
    const char* bytes;
    bool at_end;
  };
  const Stray strays[] = {{"LfInside", "\n", false},
                          {"CrInside", "\r", false},
                          {"EndsLfCrLf", "\n", true},
                          {"EndsCrCrLf", "\r", true}};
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
      {"TieCrLfAndLf", kKey + "\r\n" + kSize + "\n" + kData + "\r\nx\n", kKey + "\r\n" + kSize + "\n" + kData + "\r\n" + kValue + "\r\n"},
      // Two LF, two lone CR, no CR LF: LF wins.
      {"TieLfAndCr", kKey + "\n" + kSize + "\r" + kData + "\nx\r", kKey + "\n" + kSize + "\r" + kData + "\n" + kValue + "\n"},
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
  Globals g;
  g.ProgramFolder = sim.dir.Path();
  Loader loader(g, host);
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

TEST(DominantLineEnd, CountsEachKindOverTheWholeText) {
  const struct {
    const char* text;
    LineEnd end;
  } cases[] = {
      {"", LineEnd::CrLf},           {"no line end", LineEnd::CrLf}, {"a\r\nb\nc\r\n", LineEnd::CrLf},
      {"a\nb\r\nc\n", LineEnd::Lf},  {"a\rb\nc\r", LineEnd::Cr},     {"a\r\r\nb\r\n", LineEnd::CrLf},
      {"a\r\nb\n", LineEnd::CrLf},   {"a\r\nb\r", LineEnd::CrLf},    {"a\nb\r", LineEnd::Lf},
      {"a\n\r\n\n", LineEnd::Lf},    {"\r\r\n\r", LineEnd::Cr},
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
