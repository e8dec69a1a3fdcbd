#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "install_fixture.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_lines.h"
#include "recording_host.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::Message;
using test::ProgramEnded;
using test::ReadAll;

struct InstallWorld : test::LoaderModelWorld {
  InstallWorld() { EXPECT_TRUE(loader.CommandsEnabled()); }
  void ExpectInstalled() {
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(sim.Target(i)), ReadAll(sim.Source(i))) << i;
    EXPECT_EQ(ReadAll(sim.Profile()), FormatProfile(loader.Chassis));
    OptionsFileContent expected = SplitOptionsFile(test::FixtureOptionsText());
    PatchOptionsLines(loader.Chassis.SoundParams, expected.lines);
    EXPECT_EQ(ReadAll(sim.Options()), JoinOptionsLines(expected));
  }
};

std::string BytesIn(const std::vector<std::pair<std::string, std::string>>& files, const std::string& path) {
  for (const auto& [p, bytes] : files)
    if (p == path) return bytes;
  return "(absent)";
}

TEST(Install, AllPresentCopiesWritesPatchesAndEnds) {
  InstallWorld w;
  EXPECT_TRUE(w.Press(SaveClick));
  EXPECT_EQ(w.host.end_status, kEndedNormally);
  EXPECT_TRUE(w.host.messages.empty());
  w.ExpectInstalled();
  EXPECT_TRUE(fs::exists(w.sim.Executable()));
  // Nothing else appears in the folders: no temporary file is left behind.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(w.sim.dir.Path()))
    files += entry.is_regular_file() && entry.path().string().find(std::string(kSep) + "vornak-backups" + kSep) == std::string::npos;
  EXPECT_EQ(files, 7u + 7u + 1u + 1u + 1u);
}

// The message names the missing slot, then which sounds the install replaced before it
// and what it left alone.
TEST(Install, MissingRecordingStopsAtItsSlotSaysWhichSoundsWereCopiedAndARetryCompletes) {
  const struct {
    int missing;
    const char* then;
  } cases[] = {
      {0, "Nothing was installed."},
      {1, "Sound 0 was copied (to snd0.wav); sounds 1 to 6, the profile and the options file were not changed."},
      {2,
       "Sounds 0 and 1 were copied (to snd0.wav and snd1.wav); sounds 2 to 6, the profile and the options file were "
       "not changed."},
      {4,
       "Sounds 0 to 3 were copied (to snd0.wav .. snd3.wav); sounds 4 to 6, the profile and the options file were "
       "not changed."},
      {6,
       "Sounds 0 to 5 were copied (to snd0.wav .. snd5.wav); sound 6, the profile and the options file were not "
       "changed."},
  };
  for (const auto& [missing, then] : cases) {
    SCOPED_TRACE(missing);
    InstallWorld w;
    const auto before = w.sim.Snapshot();
    fs::rename(w.sim.Source(missing), w.sim.Source(missing) + ".away");
    EXPECT_FALSE(w.Press(SaveClick));
    ASSERT_EQ(w.host.messages.size(), 1u);
    EXPECT_EQ(w.host.messages[0],
              (Message{"Sound " + std::to_string(missing) +
                           " does not exist in the selected mod and chassis' QELTA sound directory.\n\n" + then,
                       Icon::Error, "Vornak Loader"}));
    for (int i = 0; i < kSlotCount; ++i)
      EXPECT_EQ(ReadAll(w.sim.Target(i)), i < missing ? w.sim.Recording(i) : w.sim.OldSound(i)) << i;
    EXPECT_EQ(ReadAll(w.sim.Profile()), BytesIn(before, w.sim.Profile()));
    EXPECT_EQ(ReadAll(w.sim.Options()), BytesIn(before, w.sim.Options()));

    fs::rename(w.sim.Source(missing) + ".away", w.sim.Source(missing));
    EXPECT_TRUE(w.Press(SaveClick));
    w.ExpectInstalled();
  }
}

TEST(Install, EmptyRecordingNameIsAMissingRecordingOfItsSlot) {
  InstallWorld w;
  w.loader.Chassis.SoundFileNames[2] = "";
  EXPECT_FALSE(w.Press(SaveClick));
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_TRUE(w.host.messages[0].text.starts_with(MissingRecordingMessage(2) + "\n\n")) << w.host.messages[0].text;
  EXPECT_EQ(ReadAll(w.sim.Target(1)), w.sim.Recording(1));
  EXPECT_EQ(ReadAll(w.sim.Target(2)), w.sim.OldSound(2));
}

TEST(Install, DeleteSaveDeletesTheExecutableFirst) {
  struct Case {
    const char* what;
    bool exe_present;
    int missing_slot;  // -1: all present
  };
  const Case cases[] = {{"executable present", true, -1},
                        {"no executable: no message", false, -1},
                        {"missing recording: executable already gone", true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWorld w;
    if (!c.exe_present) fs::remove(w.sim.Executable());
    if (c.missing_slot >= 0) fs::remove(w.sim.Source(c.missing_slot));
    const bool ended = w.Press(DeleteSaveClick);
    EXPECT_FALSE(fs::exists(w.sim.Executable()));
    EXPECT_EQ(ended, c.missing_slot < 0);
    if (c.missing_slot < 0) {
      EXPECT_TRUE(w.host.messages.empty());
      w.ExpectInstalled();
    } else {
      ASSERT_EQ(w.host.messages.size(), 1u);
      EXPECT_EQ(w.host.messages[0].text, MissingRecordingMessage(c.missing_slot) + "\n\nThe mod executable " +
                                             Quoted(w.sim.Executable()) +
                                             " was deleted. Sounds 0 to 2 were copied (to snd0.wav .. snd2.wav); "
                                             "sounds 3 to 6, the profile and the options file were not changed.");
    }
  }
}

// The deletion comes before the copies, so a stop at the first copy has changed the
// executable: the message says so. A refusal found before the first change keeps the
// executable, since the command would only half run.
TEST(Install, DeleteSaveThatStopsBeforeItsFirstCopySaysTheExecutableWasDeleted) {
  struct Case {
    const char* what;
    bool exe_present;
    std::function<void(InstallWorld&)> arrange;
    std::string message_part;
    bool exe_deleted;
  };
  const Case cases[] = {
      {"missing recording of slot 0", true, [](InstallWorld& w) { fs::remove(w.sim.Source(0)); },
       MissingRecordingMessage(0) + "\n\n", true},
      {"read-only installed sound", true,
       [](InstallWorld& w) { fs::permissions(w.sim.Target(5), fs::perms::owner_read); }, "snd5.wav\" is read-only",
       false},
      {"key without its data line", true,
       [](InstallWorld& w) {
         auto& lines = w.loader.OptionsFileLines.lines;
         for (auto& line : lines)
           if (line.find("00A0D1F8") != std::string::npos) line = "<patch address=\"moved\">";
         lines.push_back("<patch address=\"00A0D1F8\">");
       },
       "cannot be patched", false},

      {"no executable to delete: nothing changed", false, [](InstallWorld& w) { fs::remove(w.sim.Source(0)); },
       MissingRecordingMessage(0), false},
      {"no executable to delete, refused: nothing was installed", false,
       [](InstallWorld& w) { fs::permissions(w.sim.Target(5), fs::perms::owner_read); }, "Nothing was installed.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWorld w;
    if (!c.exe_present) fs::remove(w.sim.Executable());
    c.arrange(w);
    w.SyncOptionsFile();
    auto expected = w.sim.Snapshot();
    if (c.exe_deleted) std::erase_if(expected, [&](const auto& file) { return file.first == w.sim.Executable(); });
    EXPECT_FALSE(w.Press(DeleteSaveClick));
    EXPECT_EQ(fs::exists(w.sim.Executable()), c.exe_present && !c.exe_deleted);
    EXPECT_EQ(w.sim.Snapshot(), expected);
    ASSERT_EQ(w.host.messages.size(), 1u);
    const std::string& text = w.host.messages[0].text;
    EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
    EXPECT_NE(text.find(c.message_part), std::string::npos) << text;
    if (c.exe_deleted) {
      EXPECT_TRUE(text.ends_with("\n\nThe mod executable \"" + w.sim.Executable() +
                                 "\" was deleted; nothing else was changed."))
          << text;
      EXPECT_EQ(text.find("Nothing was installed."), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("deleted"), std::string::npos) << text;
    }
  }
}

TEST(Install, WritesTheParametersAsTheyAreNowAndCopiesASharedRecordingTwice) {
  InstallWorld w;
  // Edits made in the editor after the profile was read.
  w.loader.Chassis.SoundParams[2][kMaxRpm] = 12345;
  w.loader.Chassis.SoundParams[0][kVolume] = 55;
  w.loader.Chassis.SoundFileNames[5] = w.loader.Chassis.SoundFileNames[1];
  EXPECT_TRUE(w.Press(SaveClick));
  EXPECT_EQ(ReadAll(w.sim.Target(5)), w.sim.Recording(1));
  EXPECT_EQ(ReadAll(w.sim.Target(1)), w.sim.Recording(1));
  const std::string profile = ReadAll(w.sim.Profile());
  EXPECT_NE(profile.find("3,1500,12345,80,\"rec2.wav\"\r\n"), std::string::npos) << profile;
  EXPECT_NE(profile.find("6,3000,12000,40,\"rec1.wav\"\r\n"), std::string::npos) << profile;
  const auto lines = SplitLines(ReadAll(w.sim.Options()));
  const auto at = [&](const std::string& key) {
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k].find(key) != std::string::npos) return lines.at(k + 2);
    return std::string("(no key)");
  };
  EXPECT_EQ(at("00A0D164"), HexByteImage(12345.0f));
  EXPECT_EQ(at("00A0D140"), HexByteImage(VolumeGain(55)));
  EXPECT_EQ(at("00A0D1D4"), HexByteImage(CrossfadeGain(w.loader.Chassis.SoundParams, 1)));
}

// Every refusal that can be known up front leaves every file's bytes as they were.
TEST(Install, RefusalsChangeNoFile) {
  struct Case {
    const char* what;
    std::function<void(InstallWorld&)> arrange;
    std::string message_part;
  };
  const std::string outside = "escape.wav";
  const Case cases[] = {
      {"read-only installed sound", [](InstallWorld& w) { fs::permissions(w.sim.Target(3), fs::perms::owner_read); },
       "snd3.wav\" is read-only"},
      {"read-only profile", [](InstallWorld& w) { fs::permissions(w.sim.Profile(), fs::perms::owner_read); },
       "qelta.ini\" is read-only"},
      {"read-only options file", [](InstallWorld& w) { fs::permissions(w.sim.Options(), fs::perms::owner_read); },
       "v1.00.xml\" is read-only"},
      {"recording name climbing out of the folder",
       [&](InstallWorld& w) {
         w.sim.dir.Write(outside, "outside bytes");
         w.loader.Chassis.SoundFileNames[3] = "../../../../" + outside;
       },
       "Sound 3 names the recording \"../../../../escape.wav\""},
      {"recording name with a folder", [](InstallWorld& w) { w.loader.Chassis.SoundFileNames[6] = "sub/rec6.wav"; },
       "Sound 6"},
      {"recording name with a backslash", [](InstallWorld& w) { w.loader.Chassis.SoundFileNames[1] = "..\\rec1.wav"; },
       "Sound 1"},
      {"absolute recording name", [](InstallWorld& w) { w.loader.Chassis.SoundFileNames[4] = "/etc/hostname"; },
       "Sound 4"},
      {"drive letter", [](InstallWorld& w) { w.loader.Chassis.SoundFileNames[5] = "C:rec5.wav"; }, "Sound 5"},
      {"dot dot", [](InstallWorld& w) { w.loader.Chassis.SoundFileNames[2] = ".."; }, "Sound 2"},
      {"options lines of another mod", [](InstallWorld& w) { w.loader.OptionsLinesMod = 1; },
       "not the one of the selected mod"},
      {"key without its data line",
       [](InstallWorld& w) {
         // Its first occurrence moves to the last line.
         for (auto& line : w.loader.OptionsFileLines.lines)
           if (line.find("00A0D134") != std::string::npos) line = "<patch address=\"moved\">";
         w.loader.OptionsFileLines.lines.push_back("<patch address=\"00A0D134\">");
       },
       "00A0D134"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWorld w;
    c.arrange(w);
    w.SyncOptionsFile();
    const auto before = w.sim.Snapshot();
    EXPECT_FALSE(w.Press(SaveClick));
    ASSERT_EQ(w.host.messages.size(), 1u);
    EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
    EXPECT_EQ(w.host.messages[0].title, "Vornak Loader");
    EXPECT_NE(w.host.messages[0].text.find(c.message_part), std::string::npos) << w.host.messages[0].text;
    EXPECT_EQ(w.sim.Snapshot(), before);
  }
}

// A copy that fails although the plan found nothing wrong (the folder appeared after
// it) stops with the system's reason; the earlier copies stay and nothing after it runs.
TEST(Install, FailingCopyStopsWithTheReasonAndLeavesTheRestAsItWas) {
  InstallWorld w;
  const InstallPlan plan = PlanInstall(w.loader);
  // A folder where snd3.wav should be: the rename over it fails on every system.
  fs::remove(w.sim.Target(3));
  fs::create_directory(w.sim.Target(3));
  const auto before = w.sim.Snapshot();
  std::string text;
  try {
    CarryOutInstall(plan);
    ADD_FAILURE() << "the install did not stop";
  } catch (const Failure& failure) {
    text = failure.what();
  }
  EXPECT_NE(text.find("The install stopped."), std::string::npos) << text;
  EXPECT_NE(text.find(w.sim.Target(3)), std::string::npos) << text;
  EXPECT_NE(text.find("directory"), std::string::npos) << text;  // the system's reason
  EXPECT_NE(text.find("Sounds 0 to 2 were copied (to snd0.wav .. snd2.wav); sounds 3 to 6"), std::string::npos)
      << text;
  for (int i = 0; i < kSlotCount; ++i)
    if (i != 3) {
      EXPECT_EQ(ReadAll(w.sim.Target(i)), i < 3 ? w.sim.Recording(i) : w.sim.OldSound(i)) << i;
    }
  EXPECT_EQ(ReadAll(w.sim.Profile()), BytesIn(before, w.sim.Profile()));
  EXPECT_EQ(ReadAll(w.sim.Options()), BytesIn(before, w.sim.Options()));
}

TEST(Install, PlanMatchesWhatTheInstallDoesAndWritesNothing) {
  InstallWorld w;
  const auto before = w.sim.Snapshot();
  const InstallPlan plan = PlanInstall(w.loader);
  EXPECT_EQ(w.sim.Snapshot(), before);
  EXPECT_FALSE(plan.missing_slot.has_value());
  for (int i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(plan.sources[i], w.sim.Source(i));
    EXPECT_EQ(plan.targets[i], w.sim.Target(i));
  }
  EXPECT_EQ(plan.options.found.size(), 39u);
  EXPECT_TRUE(w.Press(SaveClick));
  EXPECT_EQ(ReadAll(w.sim.Profile()), plan.profile_text);
  EXPECT_EQ(ReadAll(w.sim.Options()), JoinOptionsLines(plan.options_lines));
}

// The install writes the plan's bytes, not bytes worked out again: state changed after
// the plan was made (an edit, another options file in memory) does not reach the files,
// so what the dry run showed is what gets written.
TEST(Install, CarriesOutThePlanItWasGivenByteForByte) {
  struct Case {
    const char* what;
    std::function<void(InstallWorld&)> before_plan;
  };
  const Case cases[] = {
      {"the fixture as it is", [](InstallWorld&) {}},
      {"edited values and a shared recording",
       [](InstallWorld& w) {
         w.loader.Chassis.SoundParams[3][kMaxRpm] = 8123;
         w.loader.Chassis.SoundParams[0][kVolume] = 37;
         w.loader.Chassis.SoundFileNames[6] = w.loader.Chassis.SoundFileNames[2];
       }},
      {"an LF options file missing some keys, one twice",
       [](InstallWorld& w) {
         auto& lines = w.loader.OptionsFileLines;
         lines.line_end = LineEnd::Lf;
         lines.lines.resize(40);  // the later entries are gone
         lines.lines.insert(lines.lines.end(), lines.lines.begin() + 2, lines.lines.begin() + 6);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWorld w;
    c.before_plan(w);
    const InstallPlan plan = PlanInstall(w.loader);
    // Everything an install would work out again from the state now differs.
    for (auto& slot : w.loader.Chassis.SoundParams) slot = {1, 111, 222, 33};
    w.loader.Chassis.SoundFileNames[0] = "rec5.wav";
    w.loader.OptionsFileLines = SplitOptionsFile("other\r\nlines\r\n");
    ASSERT_NE(FormatProfile(w.loader.Chassis.SoundParams, w.loader.Chassis.SoundFileNames), plan.profile_text);

    CarryOutInstall(plan);
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(plan.targets[i]), ReadAll(plan.sources[i])) << i;
    EXPECT_EQ(ReadAll(w.sim.Target(0)), w.sim.Recording(0));
    EXPECT_EQ(ReadAll(w.sim.Profile()), plan.profile_text);
    EXPECT_EQ(ReadAll(w.sim.Options()), JoinOptionsLines(plan.options_lines));
    // And the plan holds what the state gave when it was made.
    EXPECT_EQ(SplitOptionsFile(ReadAll(w.sim.Options())), plan.options_lines);
    for (const auto& entry : plan.options.found)
      EXPECT_EQ(plan.options_lines.lines.at(entry.key_line + 2), entry.new_text);
  }
}

// The plan's missing slot is a forecast for the dry run; the install tests each slot
// again just before its copy, so it stops where the files are missing now.
TEST(Install, TestsEachRecordingJustBeforeItsCopyNotWhenPlanned) {
  {
    SCOPED_TRACE("recording removed after the plan");
    InstallWorld w;
    const InstallPlan plan = PlanInstall(w.loader);
    ASSERT_FALSE(plan.missing_slot.has_value());
    const auto before = w.sim.Snapshot();
    fs::remove(w.sim.Source(3));
    try {
      CarryOutInstall(plan);
      ADD_FAILURE() << "the install did not stop";
    } catch (const Failure& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(MissingRecordingMessage(3) + "\n\n")) << failure.what();
    }
    for (int i = 0; i < kSlotCount; ++i)
      EXPECT_EQ(ReadAll(w.sim.Target(i)), i < 3 ? w.sim.Recording(i) : w.sim.OldSound(i)) << i;
    EXPECT_EQ(ReadAll(w.sim.Profile()), BytesIn(before, w.sim.Profile()));
    EXPECT_EQ(ReadAll(w.sim.Options()), BytesIn(before, w.sim.Options()));
  }
  {
    SCOPED_TRACE("recording put back after the plan");
    InstallWorld w;
    fs::rename(w.sim.Source(5), w.sim.Source(5) + ".away");
    const InstallPlan plan = PlanInstall(w.loader);
    EXPECT_EQ(plan.missing_slot, 5);
    fs::rename(w.sim.Source(5) + ".away", w.sim.Source(5));
    CarryOutInstall(plan);
    w.ExpectInstalled();
  }
}

// A refusal is thrown from the plan, before any file is touched; the Loader's button
// shows it, and the command line prints the same text.
TEST(Install, RefusalIsThrownByThePlanWithTheReasonAndWhatStayedUnchanged) {
  InstallWorld w;
  fs::permissions(w.sim.Profile(), fs::perms::owner_read);
  try {
    (void)PlanInstall(w.loader);
    ADD_FAILURE() << "the plan was not refused";
  } catch (const InstallRefused& refused) {
    const std::string reason = "The file \"" + w.sim.Profile() + "\" is read-only, so the install cannot replace it.";
    EXPECT_EQ(refused.Reason(), reason);
    EXPECT_EQ(std::string(refused.what()), reason + "\n\nNothing was installed.");
  }
}

// A folder standing where snd0.wav goes is refused before the first change, the
// executable's deletion included: the executable stays.
TEST(Install, DeleteSaveWithAFolderInPlaceOfTheFirstTargetChangesNothing) {
  InstallWorld w;
  fs::remove(w.sim.Target(0));
  fs::create_directory(w.sim.Target(0));
  const auto before = w.sim.Snapshot();
  EXPECT_FALSE(w.Press(DeleteSaveClick));
  EXPECT_TRUE(fs::exists(w.sim.Executable()));
  EXPECT_EQ(w.sim.Snapshot(), before);
  ASSERT_EQ(w.host.messages.size(), 1u);
  const std::string& text = w.host.messages[0].text;
  EXPECT_NE(text.find("snd0.wav"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("Nothing was installed.")) << text;
  EXPECT_EQ(text.find("The backup could not be made: The backup"), std::string::npos) << text;
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// The Loader reads the options file again under the lock: what another program wrote
// since the window read it is not patched over with stale lines. The install is refused
// with nothing changed, the window takes the file as it is now, and the next press
// installs onto it.
TEST(Install, AnOptionsFileChangedSinceTheLoaderReadItIsReadAgainNotOverwritten) {
  InstallWorld w;
  const std::string changed = test::FixtureOptionsText() + "<!-- the mod manager's note -->\r\n";
  w.sim.dir.Write(w.sim.Options(), changed);
  const auto before = w.sim.Snapshot();
  EXPECT_FALSE(w.Press(SaveClick));
  EXPECT_EQ(w.sim.Snapshot(), before);
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_NE(w.host.messages[0].text.find("was changed by another program since the Loader read it"), std::string::npos)
      << w.host.messages[0].text;
  EXPECT_EQ(w.loader.OptionsFileLines, SplitOptionsFile(changed));
  EXPECT_TRUE(w.Press(SaveClick));
  const std::string patched = ReadAll(w.sim.Options());
  EXPECT_NE(patched.find("<!-- the mod manager's note -->\r\n"), std::string::npos);
  EXPECT_NE(patched.find("02000000"), std::string::npos) << patched;
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// An install is a request of values: built here without a Loader, it plans and installs
// the same as the Loader's Save, and its plan is the dry run's.
TEST(InstallRequest, BuiltWithoutALoaderItInstallsWhatTheLoaderWould) {
  test::SimFolder sim;
  InstallRequest request;
  request.sim_folder = sim.dir.Path();
  request.mod = 0;
  request.car = 0;
  request.profile.SoundParams = test::kFixtureParams;
  for (int i = 0; i < kSlotCount; ++i) request.profile.SoundFileNames[i] = "rec" + std::to_string(i) + ".wav";
  request.options = SplitOptionsFile(ReadAll(sim.Options()));
  request.backup = InstallBackup{kVariantSaveSounds, 3};

  const InstallPlan plan = PlanInstall(request);
  EXPECT_EQ(plan.backup_files.size(), 9u);
  std::string note;
  {
    const InstallLock lock(request.sim_folder);
    const InstallPlan done = RunInstallRequest(request, &note);
    EXPECT_EQ(done.options_text, plan.options_text);
  }
  EXPECT_EQ(note, "");
  for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(sim.Target(i)), sim.Recording(i));
  EXPECT_EQ(ReadAll(sim.Profile()), plan.profile_text);
  EXPECT_EQ(ReadAll(sim.Options()), plan.options_text);
  EXPECT_EQ(BackupStore(sim.dir.Path()).List(0, 0).size(), 1u);

  // The Loader on the same folder builds the same request.
  InstallWorld w;
  const InstallRequest from_loader = LoaderInstallRequest(w.loader);
  EXPECT_EQ(from_loader.profile, request.profile);
  EXPECT_EQ(PlanInstall(from_loader).options_text, PlanInstall(w.loader).options_text);
}

}  // namespace
}  // namespace vornak
