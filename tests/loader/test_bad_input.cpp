// Malformed profiles and options files that users really have (hand edits, other
// editors' line ends, a truncated copy, a file that is something else), through the
// Loader's start-up and the install as a user meets them: each gives the fixed message
// or a clear one, never a crash or a hang, and a refused one changes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "install_fixture.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_lines.h"
#include "recording_host.h"

namespace vornak {
namespace {

using test::ProgramEnded;
using test::ReadAll;

const std::string kProfileLines[kSlotCount] = {"2,5000,20000,100,\"rec0.wav\"", "1,1000,6000,50,\"rec1.wav\"",
                                               "3,1500,9000,80,\"rec2.wav\"",   "4,2000,10000,70,\"rec3.wav\"",
                                               "5,2500,11000,60,\"rec4.wav\"",  "6,3000,12000,40,\"rec5.wav\"",
                                               "0,3500,13000,0,\"rec6.wav\""};

std::string Profile(const std::string& line_end, int lines = kSlotCount) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += kProfileLines[i] + line_end;
  return text;
}

std::string WithLine0(const std::string& line0) {
  return line0 + "\r\n" + Profile("\r\n").substr(Profile("\r\n").find('\n') + 1);
}

// The fixture's folder, with a Loader started on mod 0, car 0 the way the window starts.
struct World {
  test::SimFolder sim;
  test::RecordingHost host;
  Loader loader{sim.dir.Path(), host};
  bool ended = false;

  // Runs `step`; true when it ended the program.
  bool Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const ProgramEnded&) {
      ended = true;
    }
    return ended;
  }
};

TEST(BadProfile, DamagedOnesEndTheProgramAfterTheMessageAndOthersReadAsTheyStand) {
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
    std::string name0;  // for a profile that reads
    int16_t max_rpm0;
  };
  const std::string ten_mb(10 << 20, 'x');
  const Case cases[] = {
      {"six lines", Profile("\r\n", 6), true, "", 0},
      {"a number of 40000", WithLine0("2,5000,40000,100,\"rec0.wav\""), true, "", 0},
      {"a file of NUL bytes", std::string(4096, '\0'), true, "", 0},
      {"ten megabytes without a separator", ten_mb, true, "", 0},
      {"ten megabytes after the seven lines", Profile("\r\n") + ten_mb, false, "rec0.wav", 20000},
      // A quote never closed ends with its line, so the next line still reads.
      {"an unterminated quote", WithLine0("2,5000,20000,100,\"rec0.wav"), false, "rec0.wav", 20000},
      {"an unterminated quote on the last line", Profile("\r\n").substr(0, Profile("\r\n").size() - 3), false,
       "rec0.wav", 20000},
      {"a NUL byte after a number", WithLine0(std::string("2,5000,20000") + '\0' + ",100,\"rec0.wav\""), false,
       "rec0.wav", 20000},
      {"CR-only line ends", Profile("\r"), false, "rec0.wav", 20000},
      {"LF-only line ends, no final one", Profile("\n").substr(0, Profile("\n").size() - 1), false, "rec0.wav", 20000},
      {"UTF-8 names", WithLine0("2,5000,20000,100,\"Motor \xC3\xB6l \xE2\x80\x93 V8.wav\""), false,
       "Motor \xC3\xB6l \xE2\x80\x93 V8.wav", 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.sim.dir.Write(w.sim.Profile(), c.bytes);
    const auto before = w.sim.Snapshot();
    w.Run([&] { w.loader.FormLoad(); });
    EXPECT_EQ(w.ended, c.damaged);
    if (c.damaged) {
      // The first read meets the damage: one message, and the window never shows.
      ASSERT_EQ(w.host.messages.size(), 1u);
      EXPECT_EQ(w.host.messages[0], (test::Message{kProfileDamagedMessage, Icon::Warning, "Vornak Loader"}));
    } else {
      EXPECT_TRUE(w.host.messages.empty());
      EXPECT_EQ(w.loader.Chassis.SoundFileNames[0], c.name0);
      EXPECT_EQ(w.loader.Chassis.SoundParams[0][kMaxRpm], c.max_rpm0);
      EXPECT_EQ(w.loader.Chassis.SoundFileNames[6], "rec6.wav");
      EXPECT_EQ(w.loader.Chassis.SoundParams[6][kMaxRpm], 13000);
    }
    EXPECT_EQ(w.sim.Snapshot(), before);
  }
}

TEST(BadProfile, UnusualNamesInstallOrAreRefusedWithoutTouchingAFile) {
  const std::string utf8 = "Motor \xC3\xB6l \xE2\x80\x93 V8.wav";
  const std::string with_nul = std::string("rec0.wav") + '\0' + " copy.wav";
  {
    SCOPED_TRACE("UTF-8 name: its bytes are the file's name, copied and written back unchanged");
    World w;
    w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + utf8, "RIFF utf-8 named recording");
    w.sim.dir.Write(w.sim.Profile(), WithLine0("2,5000,20000,100,\"" + utf8 + "\""));
    w.Run([&] { w.loader.FormLoad(); });
    ASSERT_FALSE(w.ended);
    EXPECT_TRUE(w.Run([&] { SaveClick(w.loader); }));
    EXPECT_TRUE(w.host.messages.empty());
    EXPECT_EQ(ReadAll(w.sim.Target(0)), "RIFF utf-8 named recording");
    EXPECT_EQ(ReadAll(w.sim.Profile()), WithLine0("2,5000,20000,100,\"" + utf8 + "\""));
  }
  {
    // The system would cut the name at the NUL and copy another file than the one named.
    SCOPED_TRACE("NUL byte inside a name");
    World w;
    w.sim.dir.Write(w.sim.Profile(), WithLine0("2,5000,20000,100,\"" + with_nul + "\""));
    w.Run([&] { w.loader.FormLoad(); });
    ASSERT_FALSE(w.ended);
    EXPECT_EQ(w.loader.Chassis.SoundFileNames[0], with_nul);
    const auto before = w.sim.Snapshot();
    EXPECT_FALSE(w.Run([&] { SaveClick(w.loader); }));
    ASSERT_EQ(w.host.messages.size(), 1u);
    EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
    EXPECT_NE(w.host.messages[0].text.find("Sound 0 names the recording"), std::string::npos)
        << w.host.messages[0].text;
    EXPECT_EQ(w.sim.Snapshot(), before);
  }
}

TEST(BadOptionsFile, IsReadAndEitherPatchedLineByLineOrRefusedWithoutTouchingAFile) {
  const std::string good = test::FixtureOptionsText();
  std::string no_line_ends = good, cr_only = good;
  for (size_t at; (at = no_line_ends.find("\r\n")) != std::string::npos;) no_line_ends.erase(at, 2);
  for (size_t at; (at = cr_only.find("\r\n")) != std::string::npos;) cr_only.replace(at, 2, "\r");
  // The last crossfade entry's first occurrence is the file's last line.
  const std::string last_key = CrossfadeKeys()[10];
  std::string key_last = good;
  key_last.replace(key_last.find(last_key), last_key.size(), "moved");
  key_last += "<patch address=\"" + last_key + "\">";
  std::string forty_thousand;
  for (int i = 0; i < 40000; ++i) forty_thousand += "<!-- line " + std::to_string(i) + " -->\r\n";
  forty_thousand += good;
  std::mt19937 rng(7);
  std::string junk(64 << 10, '\0');
  for (char& c : junk) c = static_cast<char>(rng() & 0xFF);

  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;  // a part of the message; empty when the install completes
    size_t patched;       // entries found when it completes
  };
  const Case cases[] = {
      {"no line ends at all", no_line_ends, "is on line 1 of 1", 0},
      {"a key on the last line", key_last, last_key + " (crossfade 10) is on line", 0},
      {"CR-only line ends", cr_only, "", 39},
      {"40000 lines before the entries", forty_thousand, "", 39},
      {"binary junk", junk, "", 0},
      {"empty", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.sim.dir.Write(w.sim.Options(), c.bytes);
    w.Run([&] { w.loader.FormLoad(); });
    ASSERT_FALSE(w.ended);
    EXPECT_TRUE(w.host.messages.empty());
    EXPECT_EQ(w.loader.OptionsFileLines, SplitOptionsFile(c.bytes));
    const auto before = w.sim.Snapshot();

    InstallPlan plan;
    std::string refused;
    try {
      plan = PlanInstall(w.loader);  // the dry run
    } catch (const InstallRefused& refusal) {
      refused = refusal.what();
    }
    EXPECT_EQ(w.sim.Snapshot(), before);
    const bool ended = w.Run([&] { SaveClick(w.loader); });
    if (!c.refusal.empty()) {
      EXPECT_FALSE(ended);
      EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
      ASSERT_EQ(w.host.messages.size(), 1u);
      EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
      EXPECT_NE(w.host.messages[0].text.find(c.refusal), std::string::npos) << w.host.messages[0].text;
      EXPECT_NE(w.host.messages[0].text.find("Nothing was installed."), std::string::npos);
      EXPECT_EQ(w.sim.Snapshot(), before);
      continue;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(refused.empty()) << refused;
    EXPECT_TRUE(w.host.messages.empty());
    EXPECT_EQ(plan.options.found.size(), c.patched);
    // Every line comes back with the file's own line end; only the data lines of the
    // entries found change.
    OptionsFileContent expected = SplitOptionsFile(c.bytes);
    for (const auto& entry : plan.options.found) expected.lines[entry.key_line + 2] = entry.new_text;
    EXPECT_EQ(ReadAll(w.sim.Options()), JoinOptionsLines(expected));
  }
}

// What a killed install leaves behind (a hidden temporary file beside the file it was
// replacing) is never taken for the file itself.
TEST(LeftoverTemporaryFiles, AreNeverTakenForTheFilesTheyWereToReplace) {
  World w;
  const std::string car1 = ChassisSoundDir(w.sim.paths, 0, 1);
  const std::string temp_profile = w.sim.dir.Write(car1 + kTempPrefix + "1a2b-" + kProfileName, Profile("\r\n"));
  std::filesystem::remove(w.sim.Source(3));
  const std::string temp_recording =
      w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + kTempPrefix + "3c4d-rec3.wav", "RIFF half a recording");
  EXPECT_FALSE(FileExists(temp_profile));
  EXPECT_FALSE(FileExists(temp_recording));
  w.Run([&] { w.loader.FormLoad(); });
  ASSERT_FALSE(w.ended);
  EXPECT_FALSE(w.loader.CarButtons()[1].enabled);  // car 1 still has no profile
  EXPECT_FALSE(w.Run([&] { SaveClick(w.loader); }));
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_TRUE(w.host.messages[0].text.starts_with(MissingRecordingMessage(3) + "\n\n")) << w.host.messages[0].text;
  EXPECT_EQ(ReadAll(w.sim.Target(3)), test::SimFolder::OldSound(3));
}

}  // namespace
}  // namespace vornak
