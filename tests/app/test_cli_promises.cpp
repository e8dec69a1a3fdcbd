#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "../loader/install_fixture.h"
#include "loader/backup_store.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using test::WholeTree;

std::string Differences(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& then) {
  return test::TreeDifferences(now, then);
}

test::ProgramRun OnFolder(const test::SimFolder& sim, const std::string& args) {
  return test::RunProgram(args + " --sim-folder '" + sim.dir.Path() + "'");
}

bool Chattr(const std::string& flag, const std::string& path) {
  return std::system(("chattr " + flag + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// What the dry run says will complete, completes; what it refuses, the install refuses
// with every entry of the folder, the backup store included, as it was.
TEST(DryRunPromise, EachRefusalIsTheDryRunsAndTheInstallsWithTheTreeUnchanged) {
  const struct {
    const char* what;
    std::function<bool(test::SimFolder&)> arrange;  // false: cannot be arranged here
    std::string reason;
    std::function<void(test::SimFolder&)> undo = nullptr;
  } cases[] = {
      {"an installed sound spelled exactly beside the same name in capitals",
       [](test::SimFolder& s) { return !s.dir.Write("sound/SND0.WAV", "the other one").empty(); },
       "matches several names that differ only in case: \"SND0.WAV\" \"snd0.wav\""},
      {"the backup store is a file",
       [](test::SimFolder& s) { return !s.dir.Write(kBackupFolderName, "not a folder").empty(); },
       "vornak-backups\" is not a folder"},
      {"the backup store is a dangling link",
       [](test::SimFolder& s) {
         fs::create_symlink(s.dir.Path() + "/nowhere", s.dir.Path() + "/" + kBackupFolderName);
         return true;
       },
       "is a link, which Vornak does not follow"},
      {"the lock cannot be taken: a folder where the lock file goes",
       [](test::SimFolder& s) { return fs::create_directory(s.dir.Path() + "/" + kLockName); }, ".vornak-lock"},
      {"an installed sound marked immutable", [](test::SimFolder& s) { return Chattr("+i", s.Target(3)); },
       "marked immutable", [](test::SimFolder& s) { Chattr("-i", s.Target(3)); }},
      {"the options file marked append-only", [](test::SimFolder& s) { return Chattr("+a", s.Options()); },
       "marked append-only", [](test::SimFolder& s) { Chattr("-a", s.Options()); }},
      {"a store folder that cannot be written into",
       [](test::SimFolder& s) {
         fs::create_directories(s.dir.Path() + "/vornak-backups/objects");
         return Chattr("+i", s.dir.Path() + "/vornak-backups/objects");
       },
       "objects", [](test::SimFolder& s) { Chattr("-i", s.dir.Path() + "/vornak-backups/objects"); }},
      {"the mod executable marked immutable, with --delete-exe",
       [](test::SimFolder& s) { return Chattr("+i", s.Executable()); }, "marked immutable",
       [](test::SimFolder& s) { Chattr("-i", s.Executable()); }},
  };
  for (const auto& c : cases) {
    for (const char* mode : {" --dry-run", ""}) {
      SCOPED_TRACE(std::string(c.what) + mode);
      test::SimFolder sim;
      if (!c.arrange(sim)) {
        if (c.undo) c.undo(sim);
        std::cout << "(skipped here, the file system cannot arrange it: " << c.what << ")\n";
        continue;
      }
      const auto before = WholeTree(sim.dir.Path());
      const test::ProgramRun run = OnFolder(sim, std::string("install --mod 0 --car 0 --delete-exe") + mode);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("Nothing was installed."), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("The install would complete."), std::string::npos) << run.out;
      EXPECT_EQ(Differences(WholeTree(sim.dir.Path()), before), "");
      if (c.undo) c.undo(sim);
    }
  }
}

// Where the install goes on, the dry run says so; where it stops at a missing recording,
// both say where, and the sounds before it are copied.
TEST(DryRunPromise, WhatTheInstallGoesOnWithTheDryRunPromises) {
  const struct {
    const char* what;
    std::function<void(test::SimFolder&)> arrange;
    int status;
    std::string err_part;
    int copied;  // installed sounds that are the recordings afterwards
  } cases[] = {
      {"a folder named like the mod executable",
       [](test::SimFolder& s) {
         fs::remove(s.Executable());
         fs::create_directory(s.Executable());
       },
       0, "", 7},
      {"a folder at snd6.wav while sound 4 is missing",
       [](test::SimFolder& s) {
         fs::remove(s.Target(6));
         fs::create_directory(s.Target(6));
         fs::remove(s.Source(4));
       },
       1, "vornak install: the recording of sound 4, \"", 4},
      {"an installed sound that is a link to itself",
       [](test::SimFolder& s) {
         fs::remove(s.Target(2));
         fs::create_symlink("snd2.wav", s.Target(2));
       },
       0, "", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    c.arrange(sim);
    const auto before = WholeTree(sim.dir.Path());
    const test::ProgramRun dry = OnFolder(sim, "install --mod 0 --car 0 --delete-exe --dry-run");
    EXPECT_EQ(dry.status, c.status) << dry.err;
    EXPECT_EQ(dry.out.find("The install would complete.") != std::string::npos, c.status == 0) << dry.out;
    EXPECT_NE(dry.err.find(c.err_part), std::string::npos) << dry.err;
    EXPECT_EQ(Differences(WholeTree(sim.dir.Path()), before), "");

    const test::ProgramRun run = OnFolder(sim, "install --mod 0 --car 0 --delete-exe");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    for (int i = 0; i < kSlotCount; ++i)
      EXPECT_EQ(FileExists(sim.Target(i)) && ReadAll(sim.Target(i)) == sim.Recording(i), i < c.copied) << i;

    // And the restore brings back what the install changed, no more.
    const test::ProgramRun restore = OnFolder(sim, "restore --mod 0 --car 0");
    EXPECT_EQ(restore.status, 0) << restore.err;
    auto now = WholeTree(sim.dir.Path()), then = before;
    std::erase_if(now, [](const auto& e) { return e.first.starts_with(kBackupFolderName); });
    std::erase_if(then, [](const auto& e) { return e.first.starts_with(kBackupFolderName); });
    if (std::string(c.what).find("link to itself") != std::string::npos) {
      // A link to nothing is recorded as no file, and a restore leaves no file there.
      then.erase("sound/snd2.wav");
    }
    EXPECT_EQ(Differences(now, then), "");
  }
}

// A restore checks what it will write before its first change, as an install does; its
// dry run refuses what it refuses.
TEST(RestorePromise, RefusalsComeBeforeTheFirstChangeInTheDryRunAndTheRestore) {
  const struct {
    const char* what;
    std::function<void(test::SimFolder&)> arrange;
    std::string reason;
  } cases[] = {
      {"a folder where a file is brought back",
       [](test::SimFolder& s) {
         fs::remove(s.Target(3));
         fs::create_directory(s.Target(3));
       },
       "snd3.wav\" is a folder, so the restore cannot replace it"},
      {"a read-only file it would replace",
       [](test::SimFolder& s) { fs::permissions(s.Profile(), fs::perms::owner_read); },
       "qelta.ini\" is read-only, so the restore cannot replace it"},
      {"a manifest entry that leaves the simulator folder",
       [](test::SimFolder& s) {
         BackupStore store(s.dir.Path());
         BackupInfo info = store.List().at(0);
         info.files.push_back({"../outside/victim", false, 0, {}});
         s.dir.Write("vornak-backups/manifests/" + info.id, FormatManifest(info));
       },
       "does not stay inside the simulator folder"},
      {"the lock cannot be taken", [](test::SimFolder& s) { fs::create_directory(s.dir.Path() + "/" + kLockName); },
       ".vornak-lock"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {" --dry-run", ""}) {
      SCOPED_TRACE(std::string(c.what) + mode);
      test::SimFolder sim;
      ASSERT_EQ(OnFolder(sim, "install --mod 0 --car 0").status, 0);
      c.arrange(sim);
      const auto before = WholeTree(sim.dir.Path());
      const test::ProgramRun run = OnFolder(sim, std::string("restore --mod 0 --car 0") + mode);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("restored\t"), std::string::npos) << run.out;
      EXPECT_EQ(Differences(WholeTree(sim.dir.Path()), before), "");
    }
  }
}

// Backups are kept per car, and an install that changes nothing keeps none and prunes
// none: failed attempts never cost the backup that undoes the last real install.
TEST(BackupPromise, KeptPerCarAndNotSpentOnInstallsThatChangedNothing) {
  test::SimFolder sim;
  const std::string second = ChassisSoundDir(sim.paths, 0, 1);
  for (int i = 0; i < kSlotCount; ++i) sim.dir.Write(second + "rec" + std::to_string(i) + ".wav", "RIFF car 1");
  sim.dir.Write(ProfilePath(sim.paths, 0, 1), ReadAll(sim.Profile()));
  for (int round = 0; round < 3; ++round) {
    sim.dir.Write(second + "rec0.wav", "RIFF car 1, take " + std::to_string(round));
    ASSERT_EQ(OnFolder(sim, "install --mod 0 --car 1").status, 0);
  }
  ASSERT_EQ(OnFolder(sim, "install --mod 0 --car 0 --keep-backups 1").status, 0);
  BackupStore store(sim.dir.Path());
  EXPECT_EQ(store.List(0, 1).size(), 3u) << "another car's install pruned this car's backups";
  const std::string last_real = store.List(0, 0).at(0).id;

  fs::permissions(sim.Target(5), fs::perms::owner_read);  // refused by the plan
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(OnFolder(sim, "install --mod 0 --car 0 --keep-backups 1").status, 1);
  fs::permissions(sim.Target(5), fs::perms::owner_read | fs::perms::owner_write);
  fs::rename(sim.Source(0), sim.Source(0) + ".away");  // stops before its first change
  EXPECT_EQ(OnFolder(sim, "install --mod 0 --car 0 --keep-backups 1").status, 1);
  ASSERT_EQ(store.List(0, 0).size(), 1u);
  EXPECT_EQ(store.List(0, 0).at(0).id, last_real);
}

// A pipe where a file is read never blocks a command: a recording that is one is
// refused at once by check, render and install, a manifest that is one is named.
TEST(NotAFile, APipeInPlaceOfARecordingOrAManifestIsRefusedAtOnce) {
  test::SimFolder sim;
  ASSERT_EQ(OnFolder(sim, "install --mod 0 --car 0").status, 0);
  fs::remove(sim.Source(3));
  ASSERT_EQ(::mkfifo(sim.Source(3).c_str(), 0644), 0);
  const std::string wav = sim.dir.Path() + "/out.wav";
  const struct {
    std::string command;
    int status;
  } commands[] = {{"check --mod 0 --car 0", 3},  // it could not check, which is not a recording flagged
                  {"render --mod 0 --car 0 --seconds 0.1 --out '" + wav + "'", 1},
                  {"install --mod 0 --car 0 --dry-run", 1},
                  {"install --mod 0 --car 0", 1}};
  for (const auto& [command, status] : commands) {
    SCOPED_TRACE(command);
    // A blocked read would hold the command until the timeout's kill (status 137).
    const test::ProgramRun run =
        test::RunProgram(command + " --sim-folder '" + sim.dir.Path() + "'", "exec timeout -s KILL 20 ");
    EXPECT_EQ(run.status, status) << run.out << run.err;
  }
  const std::string manifest = sim.dir.Path() + "/vornak-backups/manifests/29991231T000000.000000Z";
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0644), 0);
  const test::ProgramRun backups =
      test::RunProgram("backups --sim-folder '" + sim.dir.Path() + "'", "exec timeout -s KILL 20 ");
  EXPECT_EQ(backups.status, 0) << backups.err;
  EXPECT_NE(backups.err.find("29991231T000000.000000Z cannot be read"), std::string::npos) << backups.err;
  const test::ProgramRun restore =
      test::RunProgram("restore --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'", "exec timeout -s KILL 20 ");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_NE(restore.err.find("29991231T000000.000000Z, which may be the latest"), std::string::npos) << restore.err;
}

// A mod executable the install deletes comes back with its own permission bits.
TEST(RestorePromise, ADeletedExecutableComesBackWithItsMode) {
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                               fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
    test::SimFolder sim;
    fs::permissions(sim.Executable(), mode, fs::perm_options::replace);
    ASSERT_EQ(OnFolder(sim, "install --mod 0 --car 0 --delete-exe").status, 0);
    ASSERT_FALSE(fs::exists(sim.Executable()));
    ASSERT_EQ(OnFolder(sim, "restore --mod 0 --car 0").status, 0);
    EXPECT_EQ(fs::status(sim.Executable()).permissions() & fs::perms::all, mode);
    EXPECT_EQ(ReadAll(sim.Executable()), "MZ old executable");
  }
}

// Whatever another program writes into the options file while an install waits for the
// lock is what the install patches: the change is not undone by stale bytes.
TEST(LockBeforeRead, AChangeMadeWhileTheInstallWaitsIsKept) {
  test::SimFolder sim;
  const std::string marker = "<!-- written by the mod manager while the install waited -->";
  // A holder of the lock that changes the options file and lets go after a second.
  const std::string holder = "flock '" + sim.dir.Path() + "/" + kLockName + "' sh -c \"sleep 0.5; printf '%s\\r\\n' '" +
                             marker + "' >> '" + sim.Options() + "'; sleep 0.5\" & sleep 0.2; ";
  const test::ProgramRun run =
      test::RunProgram("install --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'", holder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadAll(sim.Options()).find(marker), std::string::npos);
  EXPECT_NE(ReadAll(sim.Options()).find("02000000"), std::string::npos);  // and patched
}

}  // namespace
}  // namespace vornak
