#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "archive_maker.h"
#include "demo_folders.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

using test::MakeDemo;

namespace fs = std::filesystem;
using test::MadeEntry;
using test::MadeFormat;
using test::MadeKind;

std::string In(const std::string& sim) { return " --sim-folder '" + sim + "'"; }
std::string Car(int mod, int car) { return " --mod " + std::to_string(mod) + " --car " + std::to_string(car); }

// The backup id an import names in "... are backup ID; ...".
std::string BackupIdOf(const std::string& out) {
  // From "... are backup ab12; ..." this takes "ab12", the text after the mark up to the next
  // semicolon. Without the mark the result is empty, which the caller checks before it uses the
  // id.
  const std::string mark = "are backup ";
  const size_t at = out.find(mark);
  if (at == std::string::npos) return "";
  return out.substr(at + mark.size(), out.find(';', at) - at - mark.size());
}

// The seven recordings and the profile of mod 0, car 0 of a demo folder, by the
// profile's names.
struct SoundSet {
  std::string profile;
  std::array<std::string, kSlotCount> names;
  // Keyed by name, so slots that share a file share one entry, and iteration runs in name order,
  // not slot order.
  std::map<std::string, std::string> recordings;
};
SoundSet DemoSet(const std::string& sim) {
  SoundSet set;
  set.profile = ReadFileBytes(ProfilePath(sim, 0, 0));
  const ChassisSetting setting = ParseProfile(set.profile);
  set.names = setting.SoundFileNames;
  for (const auto& name : set.names) set.recordings[name] = ReadFileBytes(ChassisSoundDir(sim, 0, 0) + name);
  return set;
}

// The profile is entry 0 and the recordings follow in name order; the named-profile test relies on
// this when it takes entry 1 as a recording. A folder argument must end in a slash, as it is put
// straight in front of the names.
std::vector<MadeEntry> Plain(const SoundSet& set, const std::string& folder = "") {
  std::vector<MadeEntry> entries{{folder + "qelta.ini", set.profile}};
  for (const auto& [name, bytes] : set.recordings) entries.push_back({folder + name, bytes});
  return entries;
}

// Export then import over every car of the demo catalog, from the exact demo folder into
// the mixed-case one and back: the import installs the exported sounds byte for byte, the
// same car exported twice is the same archive, the dry run changes nothing and promises
// what the import does, and restore undoes install and import.
using Folder = test::DemoFolder;

// Named after the folder exported from.
std::string FolderName(const testing::TestParamInfo<Folder>& info) {
  return "Mod" + std::to_string(info.param.mod) + (info.param.mixed_case ? "FromMixedCase" : "FromExact");
}

class EveryCarShare : public testing::TestWithParam<Folder> {};

TEST_P(EveryCarShare, ExportedSoundsImportIntoAnotherFolderAndInstallTheSame) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string from = MakeDemo(dir.Path() + "/from", folder.mixed_case);
  const std::string into = MakeDemo(dir.Path() + "/into", !folder.mixed_case);
  // Onto a car of the next mod, whose chassis folder holds other sounds.
  const int to_mod = (folder.mod + 1) % kModCount;
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    // The target mod may have fewer cars: with 5 there, car 7 would go onto car 2, so one target
    // can serve several rounds.
    const int to_car = car % CarCount(to_mod);
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\") onto mod " + std::to_string(to_mod) + ", car " +
                 std::to_string(to_car));
    const std::string zip = dir.Path() + "/car.zip", again = dir.Path() + "/again.zip";
    // This snapshot includes the backup store, since an export must write nothing at all inside
    // its folder.
    const auto from_before = test::WholeTree(from);
    const std::string on = Car(folder.mod, car);
    const test::ProgramRun exported = test::RunProgram("export" + on + " --out '" + zip + "'" + In(from));
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(test::RunProgram("export" + on + " --out '" + again + "'" + In(from)).status, 0);
    EXPECT_EQ(ReadFileBytes(zip), ReadFileBytes(again)) << "the same car exported twice differs";
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(from), from_before), "") << "the export changed its folder";

    const std::string onto = Car(to_mod, to_car);
    // Taken without the backup store, because the import and the install put their backups there.
    const auto before = test::WholeTree(into, false);
    const test::ProgramRun dry = test::RunProgram("import '" + zip + "'" + onto + " --dry-run --install" + In(into));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("The import would complete."), std::string::npos) << dry.out;
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(into, false), before), "");

    const test::ProgramRun imported = test::RunProgram("import '" + zip + "'" + onto + " --install" + In(into));
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    // The command leaves two backups, one for each step. A plain restore takes the latest, the
    // install's, so the import's has to be named by this id.
    const std::string import_backup = BackupIdOf(imported.out);
    ASSERT_FALSE(import_backup.empty()) << imported.out;
    // Read from the exporting side: its names lead to the recordings in the source car's folder,
    // which the installed files are compared with slot by slot.
    const std::string profile = ReadFileBytes(ProfilePath(from, folder.mod, car));
    EXPECT_EQ(ReadFileBytes(ProfilePath(into, to_mod, to_car)), profile);
    const ChassisSetting setting = ParseProfile(profile);
    for (int slot = 0; slot < kSlotCount; ++slot)
      EXPECT_EQ(ReadFileBytes(InstalledSoundDir(into) + "snd" + std::to_string(slot) + ".wav"),
                ReadFileBytes(ChassisSoundDir(from, folder.mod, car) + setting.SoundFileNames[slot]))
          << "sound " << slot;

    // The install's backup first (the latest), then the import's.
    const test::ProgramRun undo_install = test::RunProgram("restore" + onto + In(into));
    EXPECT_EQ(undo_install.status, 0) << undo_install.err;
    const test::ProgramRun undo_import = test::RunProgram("restore" + onto + " --backup " + import_backup + In(into));
    EXPECT_EQ(undo_import.status, 0) << undo_import.err;
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(into, false), before), "");
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCarShare, test::EveryDemoFolder(), FolderName);

// Archives as people pack a car's set: the profile in a folder and the recordings one
// folder below it, or the profile alone. Over every car of both demo folders, each car
// given its neighbour's recordings under its own names and a profile one step louder:
// - every recording below the profile is taken, each line saying where it came from;
// - the profile alone is refused before anything is written, by the dry run and the
//   import alike, naming each recording the car's own file would stand in for, and
//   goes on only with --keep-own-recordings, keeping exactly those files;
// - a recording held twice below the profile is refused, naming both entries.
class EveryCarRecordingsBelow : public testing::TestWithParam<Folder> {};

TEST_P(EveryCarRecordingsBelow, AreTakenOrTheirAbsenceIsAChoiceMadeBeforeAnyChange) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  const int mod = folder.mod;
  const std::string zip = dir.Path() + "/set.zip";
  for (int car = 0; car < CarCount(mod); ++car) {
    const int other = (car + 1) % CarCount(mod);
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" + BuiltInCatalog().ChassisFolder[mod][car] +
                 "\")");
    const std::string on = Car(mod, car) + In(sim);
    ChassisSetting setting = ParseProfile(ReadFileBytes(ProfilePath(sim, mod, car)));
    const ChassisSetting neighbour = ParseProfile(ReadFileBytes(ProfilePath(sim, mod, other)));
    for (auto& slot : setting.SoundParams) slot[kVolume] = static_cast<int16_t>(slot[kVolume] == 100 ? 99 : 100);
    const std::string profile = FormatProfile(setting);
    std::map<std::string, std::string> recordings;  // the profile's names -> the neighbour's bytes
    for (int slot = 0; slot < kSlotCount; ++slot)
      recordings.emplace(setting.SoundFileNames[slot],
                         ReadFileBytes(ChassisSoundDir(sim, mod, other) + neighbour.SoundFileNames[slot]));
    std::map<std::string, std::string> own;  // the car's own files, by the profile's names
    for (const auto& [name, bytes] : recordings) own[name] = ReadFileBytes(ChassisSoundDir(sim, mod, car) + name);

    // The profile alone: refused, the dry run first, then taken only when asked.
    WriteFileAtomically(zip, test::MakeArchive({{"Arlet/", "", MadeKind::Folder}, {"Arlet/qelta.ini", profile}}));
    const auto before = test::WholeTree(sim);
    const auto files_before = test::WholeTree(sim, false);
    const test::ProgramRun dry = test::RunProgram("import '" + zip + "' --dry-run" + on);
    EXPECT_EQ(dry.status, 1) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("NOT IN THE ARCHIVE"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("The import would be refused"), std::string::npos) << dry.out;
    const test::ProgramRun refused = test::RunProgram("import '" + zip + "' --install" + on);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_EQ(refused.out, "");
    for (const test::ProgramRun* run : {&dry, &refused}) {
      EXPECT_NE(run->err.find("--keep-own-recordings"), std::string::npos) << run->err;
      EXPECT_NE(run->err.find("lacks " + std::to_string(own.size()) + " recordings"), std::string::npos) << run->err;
      for (const auto& [name, bytes] : own) EXPECT_NE(run->err.find("\"" + name + "\""), std::string::npos) << name;
    }
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    const test::ProgramRun dry_kept = test::RunProgram("import '" + zip + "' --dry-run --keep-own-recordings" + on);
    EXPECT_EQ(dry_kept.status, 0) << dry_kept.err;
    EXPECT_NE(dry_kept.out.find("The import would complete, keeping the car's own"), std::string::npos) << dry_kept.out;
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    const test::ProgramRun kept = test::RunProgram("import '" + zip + "' --keep-own-recordings" + on);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("NOT IN THE ARCHIVE"), std::string::npos) << kept.out;
    EXPECT_EQ(ReadFileBytes(ProfilePath(sim, mod, car)), profile);
    for (const auto& [name, bytes] : own) EXPECT_EQ(ReadFileBytes(ChassisSoundDir(sim, mod, car) + name), bytes);
    ASSERT_EQ(test::RunProgram("restore" + on).status, 0);
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim, false), files_before), "") << "restore undoes it";

    // The recordings one folder below the profile: taken, each said to come from there.
    std::vector<MadeEntry> below{{"Arlet/qelta.ini", profile}};
    for (const auto& [name, bytes] : recordings) below.push_back({"Arlet/sounds/" + name, bytes});
    WriteFileAtomically(zip, test::MakeArchive(below));
    const test::ProgramRun dry_below = test::RunProgram("import '" + zip + "' --dry-run" + on);
    EXPECT_EQ(dry_below.status, 0) << dry_below.err;
    EXPECT_NE(dry_below.out.find("The import would complete."), std::string::npos) << dry_below.out;
    const test::ProgramRun taken = test::RunProgram("import '" + zip + "'" + on);
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out.find("NOT IN THE ARCHIVE"), std::string::npos) << taken.out;
    EXPECT_EQ(ReadFileBytes(ProfilePath(sim, mod, car)), profile);
    for (const auto& [name, bytes] : recordings) {
      EXPECT_EQ(ReadFileBytes(ChassisSoundDir(sim, mod, car) + name), bytes) << name;
      EXPECT_NE(taken.out.find("<- Arlet/sounds/" + name + "   (not beside the profile"), std::string::npos)
          << taken.out;
    }

    // One of them twice below: which is meant cannot be told.
    below.push_back({"Arlet/spare/" + setting.SoundFileNames[0], recordings.begin()->second});
    WriteFileAtomically(zip, test::MakeArchive(below));
    const auto before_twice = test::WholeTree(sim);
    const test::ProgramRun twice = test::RunProgram("import '" + zip + "'" + on);
    EXPECT_EQ(twice.status, 1) << twice.out;
    EXPECT_NE(twice.err.find("Arlet/sounds/" + setting.SoundFileNames[0]), std::string::npos) << twice.err;
    EXPECT_NE(twice.err.find("Arlet/spare/" + setting.SoundFileNames[0]), std::string::npos) << twice.err;
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before_twice), "");
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCarRecordingsBelow, test::EveryDemoFolder(), test::DemoFolderName);

class ImportArchive : public testing::Test {
 protected:
  void SetUp() override {
    sim = MakeDemo(dir.Path() + "/sim", false);
    set = DemoSet(sim);
  }
  // Archives go beside sim, not into it, so they do not show in its snapshots. The default name is
  // reused, each archive replacing the one before.
  std::string Write(const std::string& bytes, const std::string& name = "set.zip") {
    const std::string path = dir.Path() + "/" + name;
    WriteFileAtomically(path, bytes);
    return path;
  }
  // The default target is car 1, while set comes from car 0. The text in more follows the target
  // directly, so it has to begin with a space.
  test::ProgramRun Import(const std::string& archive, const std::string& more = "", int mod = 0, int car = 1) {
    return test::RunProgram("import '" + archive + "'" + Car(mod, car) + more + In(sim));
  }
  std::string ExportZip() {
    const std::string zip = dir.Path() + "/export.zip";
    EXPECT_EQ(test::RunProgram("export" + Car(0, 0) + " --out '" + zip + "'" + In(sim)).status, 0);
    return ReadFileBytes(zip);
  }

  test::TempDir dir;
  std::string sim;
  SoundSet set;
};

// Every archive an import must refuse: a message naming the entry, exit 1, and the whole
// simulator folder (the backup store included) as it was.
TEST_F(ImportArchive, HostileArchivesAreRefusedWithNothingChanged) {
  const std::string a_name = set.names[0];
  const auto with = [&](std::vector<MadeEntry> extra, MadeFormat format = MadeFormat::Zip) {
    std::vector<MadeEntry> entries = Plain(set);
    entries.insert(entries.end(), extra.begin(), extra.end());
    return test::MakeArchive(entries, format);
  };
  const auto replaced = [&](const std::string& name, const std::string& bytes) {
    std::vector<MadeEntry> entries = Plain(set);
    for (auto& entry : entries)
      if (entry.name == name) entry.bytes = bytes;
    return test::MakeArchive(entries);
  };
  // A manifest as an export writes it, with one file's size or hash not the archive's.
  const auto manifest = [&](const std::string& odd, uint64_t size_added, bool other_hash) {
    std::string text = "vornak-sound-set 1\ntool vornak 1.0.0\nmod M\ncar C\n";
    for (const auto& entry : Plain(set)) {
      const bool is_odd = entry.name == odd;
      text += "file " + std::to_string(entry.bytes.size() + (is_odd ? size_added : 0)) + " " +
              Sha256Hex(is_odd && other_hash ? entry.bytes + "!" : entry.bytes) + " " + entry.name + "\n";
    }
    return MadeEntry{"vornak-sound-set.txt", text};
  };
  std::string many_bytes(65u << 20, '\0');
  for (size_t i = 0; i < many_bytes.size(); ++i) many_bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::vector<MadeEntry> crowd = Plain(set);
  for (int i = 0; i < 400; ++i) crowd.push_back({"extra/" + std::to_string(i) + ".txt", "x"});
  std::string profile_missing = set.profile;
  profile_missing.replace(profile_missing.find(a_name), a_name.size(), "nowhere.wav");
  // A profile naming, unquoted, a recording with a quote in its name, which the archive holds.
  std::vector<MadeEntry> quoted_name = Plain(set);
  for (auto& entry : quoted_name)
    if (entry.name == "qelta.ini")
      entry.bytes.replace(entry.bytes.find("\"" + a_name + "\""), a_name.size() + 2, "my\"snd.wav");
  quoted_name.push_back({"my\"snd.wav", Plain(set)[1].bytes});

  struct Case {
    const char* what;
    std::string archive;
    std::string named;  // what the message must name
  };
  const std::vector<Case> cases = {
      {"an entry that climbs out", with({{"../escape.wav", "x"}}), "../escape.wav"},
      {"an entry deep that climbs out", with({{"a/b/../../../escape.wav", "x"}}), "a/b/../../../escape.wav"},
      {"an absolute entry", with({{"/tmp/escape.wav", "x"}}), "/tmp/escape.wav"},
      {"a drive letter", with({{"C:escape.wav", "x"}}), "C:escape.wav"},
      {"backslashes that climb", with({{"sounds\\..\\..\\escape.wav", "x"}}), "../../escape.wav"},
      {"a link", with({{"more.wav", "", MadeKind::Link, "/etc/passwd"}}), "more.wav"},
      {"a link in 7z", with({{"more.wav", "", MadeKind::Link, "../../x"}}, MadeFormat::SevenZip), "more.wav"},
      {"a device in a zip", with({{"tty.wav", "", MadeKind::Device}}), "tty.wav"},
      {"a device in 7z", with({{"tty.wav", "", MadeKind::Device}}, MadeFormat::SevenZip), "tty.wav"},
      {"names differing only in case", with({{"QELTA.INI", set.profile}}), "QELTA.INI"},
      {"a recording the archive lacks", replaced("qelta.ini", profile_missing), "nowhere.wav"},
      {"a recording the reader refuses", replaced(a_name, std::string("RIFF\x10\0\0\0WAVEjunkjunk", 20)), a_name},
      {"a manifest whose hash differs", with({manifest(a_name, 0, true)}), a_name},
      {"a manifest whose size differs", with({manifest(a_name, 1, false)}), a_name},
      {"a file the manifest leaves out", with({manifest(a_name, 0, false), {"extra.wav", "x"}}), "extra.wav"},
      {"a manifest format it does not know",
       with({{"vornak-sound-set.txt", "vornak-sound-set 2\ntool vornak 9.0.0\n"}}), "format is 2"},
      {"an entry over 64 MB", with({{"huge.wav", many_bytes}}), "huge.wav"},
      {"a compression ratio no sound set has",
       with({{"bomb.wav", std::string(50u << 20, '\0')}}, MadeFormat::ZipDeflated), "bomb.wav"},
      {"too many entries", test::MakeArchive(crowd), "more than 400 entries"},
      {"a damaged profile", replaced("qelta.ini", "2,800,4700"), "damaged"},
      {"a recording's name the profile cannot hold", test::MakeArchive(quoted_name),
       "names the recording \"my\"snd.wav\", which the profile cannot hold: a double quote"},
      {"no archive at all", "this is not an archive", "no zip or 7z archive"},
      {"two profiles and none chosen", with({{"other/qelta.ini", set.profile}}), "other/qelta.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = Write(c.archive);
    const auto before = test::WholeTree(sim);
    const test::ProgramRun dry = Import(archive, " --dry-run");
    EXPECT_EQ(dry.status, 1) << dry.out;
    const test::ProgramRun run = Import(archive, " --install");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
  }
}

// A zip as users pass them around: the profile in a subfolder, every name in another case,
// other files beside, no manifest; and the same as 7z.
TEST_F(ImportArchive, APlainUserArchiveWithTheProfileInASubfolderIsTaken) {
  for (const MadeFormat format : {MadeFormat::ZipDeflated, MadeFormat::SevenZip}) {
    SCOPED_TRACE(format == MadeFormat::SevenZip ? "7z" : "zip");
    std::vector<MadeEntry> entries{{"Read me.txt", "enjoy"}, {"Kolvar V8 Sounds/", "", MadeKind::Folder}};
    // The profile's path has a backslash and the recordings' a slash, so both must lead to the
    // same folder for the recordings to be found.
    entries.push_back({"Kolvar V8 Sounds\\QELTA.INI", set.profile});
    for (const auto& [name, bytes] : set.recordings) {
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      entries.push_back({"Kolvar V8 Sounds/" + upper, bytes});
    }
    // The extension says neither zip nor 7z, so the format has to be told from the contents.
    const std::string archive = Write(test::MakeArchive(entries, format), "user.bin");
    const test::ProgramRun run = Import(archive, " --install", 1, 3);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(ProfilePath(sim, 1, 3)), set.profile);
    for (int slot = 0; slot < kSlotCount; ++slot)
      EXPECT_EQ(ReadFileBytes(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav"),
                set.recordings.at(set.names[slot]));
  }
}

// Of several profiles the one named is taken; a recording the archive lacks is taken from
// the chassis folder when it is there and asked for, and the import says so.
TEST_F(ImportArchive, TheNamedProfileIsTakenAndAMissingRecordingIsTheChassisFolders) {
  std::vector<MadeEntry> entries = Plain(set, "first/");
  std::vector<MadeEntry> second = Plain(set, "Second/");
  second.erase(second.begin() + 1);  // one recording left out
  entries.insert(entries.end(), second.begin(), second.end());
  const std::string archive = Write(test::MakeArchive(entries));
  // Car 0 holds the recording left out: it is kept there.
  const std::string left_out = Plain(set)[1].name;
  const test::ProgramRun run = Import(archive, " --profile second/QELTA.ini --keep-own-recordings", 0, 0);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("kept"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(left_out), std::string::npos) << run.out;
  // Where the chassis folder lacks it too, the import is refused, naming it.
  DeleteFile(ChassisSoundDir(sim, 2, 1) + left_out);
  const auto before = test::WholeTree(sim);
  const test::ProgramRun refused = Import(archive, " --profile second/qelta.ini", 2, 1);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(left_out), std::string::npos) << refused.err;
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
}

// restore undoes an import exactly, files it added removed again.
TEST_F(ImportArchive, RestoreUndoesAnImport) {
  const std::string archive = Write(ExportZip());
  const auto before = test::WholeTree(sim, false);
  const test::ProgramRun run = Import(archive, "", 2, 4);
  ASSERT_EQ(run.status, 0) << run.err;
  // Guards the last check: if the import changed nothing, a restore that did nothing would pass as
  // well.
  EXPECT_NE(test::TreeDifferences(test::WholeTree(sim, false), before), "");
  const test::ProgramRun backups = test::RunProgram("backups" + Car(2, 4) + In(sim));
  EXPECT_NE(backups.out.find("\tImport\t"), std::string::npos) << backups.out;
  // No --backup is needed here: the import ran without --install, so its own backup is the latest.
  const test::ProgramRun restore = test::RunProgram("restore" + Car(2, 4) + In(sim));
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim, false), before), "");
}

}  // namespace
}  // namespace vornak
