#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "install_fixture.h"
#include "loader/backup_store.h"
#include "loader/folder_change.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/restore.h"
#include "loader/sound_set.h"
#include "recording_host.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ProgramEnded;
using test::ReadAll;

using FileState = std::map<std::string, std::string>;

struct BackupWorld : test::LoaderModelWorld {
  // Every file an install replaces or deletes, with its bytes: what a restore must bring back.
  FileState State() const {
    FileState state;
    std::vector<std::string> paths = {sim.Profile(), sim.Options(), sim.Executable()};
    for (int i = 0; i < kSlotCount; ++i) paths.push_back(sim.Target(i));
    for (const auto& path : paths) state[path] = fs::exists(path) ? ReadAll(path) : "(absent)";
    return state;
  }
  BackupStore Store() const { return BackupStore(sim.dir.Path()); }
  BackupInfo Latest() const {
    const auto backups = Store().List(0, 0);
    EXPECT_FALSE(backups.empty());
    return backups.empty() ? BackupInfo{} : backups.front();
  }
  void Restore(const BackupInfo& info) {
    const InstallLock lock(loader.SimFolder());
    RestoreBackup(loader.SimFolder(), info);
  }
  // New takes of the seven recordings, so the next install installs other bytes.
  void NewTakes(const std::string& take) {
    for (int i = 0; i < kSlotCount; ++i) sim.dir.Write(sim.Source(i), "RIFF " + take + " take " + std::to_string(i));
  }
};

// Install, install again with other recordings, then each restore brings back the state
// before the change it undoes: the last install, the restore itself, then by id the
// state before the first install.
TEST(InstallBackup, InstallInstallRestoreRestoreByIdBringBackEachStateByteForByte) {
  BackupWorld w;
  const FileState original = w.State();
  ASSERT_TRUE(w.Press(SaveClick));
  const BackupInfo first = w.Latest();
  EXPECT_EQ(first.variant, kVariantSaveSounds);
  EXPECT_EQ(first.mod_label, BuiltInCatalog().ModLabel[0]);
  EXPECT_EQ(first.car_label, BuiltInCatalog().CarLabel[0][0]);
  EXPECT_EQ(first.files.size(), 9u);  // the seven sounds, the profile, the options file
  const FileState after_first = w.State();
  ASSERT_NE(after_first, original);

  w.NewTakes("second");
  ASSERT_TRUE(w.Press(SaveClick));
  const FileState after_second = w.State();
  ASSERT_NE(after_second, after_first);
  ASSERT_EQ(w.Store().List(0, 0).size(), 2u);

  w.Restore(w.Latest());
  EXPECT_EQ(w.State(), after_first);
  EXPECT_EQ(w.Latest().variant, kVariantRestore);

  w.Restore(w.Latest());  // undoes the restore
  EXPECT_EQ(w.State(), after_second);

  w.Restore(w.Store().Find(first.id));
  EXPECT_EQ(w.State(), original);
  EXPECT_EQ(w.Store().List(0, 0).size(), 5u);
  EXPECT_TRUE(w.host.messages.empty());
}

// "Delete Mod Exe" backs the executable up before deleting it, and a restore puts it
// back; with no executable to delete, the backup holds only what the install changed,
// and a restore leaves alone one that appeared since.
TEST(InstallBackup, ARestoreAfterDeleteModExeBringsTheExecutableBack) {
  {
    BackupWorld w;
    const FileState original = w.State();
    ASSERT_TRUE(w.Press(DeleteSaveClick));
    ASSERT_FALSE(fs::exists(w.sim.Executable()));
    const BackupInfo backup = w.Latest();
    EXPECT_EQ(backup.variant, kVariantSaveSoundsDeleteExe);
    EXPECT_EQ(backup.files.size(), 10u);
    w.Restore(backup);
    EXPECT_EQ(w.State(), original);
    EXPECT_EQ(ReadAll(w.sim.Executable()), "MZ old executable");
  }
  {
    BackupWorld w;
    fs::remove(w.sim.Executable());
    const FileState original = w.State();
    ASSERT_TRUE(w.Press(DeleteSaveClick));
    EXPECT_EQ(w.Latest().files.size(), 9u);
    w.sim.dir.Write(w.sim.Executable(), "MZ a newer executable");
    w.Restore(w.Latest());
    EXPECT_EQ(ReadAll(w.sim.Executable()), "MZ a newer executable");
    fs::remove(w.sim.Executable());
    EXPECT_EQ(w.State(), original);
  }
}

// Stored bytes that are no longer the ones recorded refuse the restore before anything
// changes, naming the file, and no backup of today's state is added.
TEST(InstallBackup, ADamagedStoredFileRefusesTheRestore) {
  BackupWorld w;
  ASSERT_TRUE(w.Press(SaveClick));
  const BackupInfo backup = w.Latest();
  const auto& snd3 = backup.files[3];
  ASSERT_EQ(snd3.relative, "sound/snd3.wav");
  w.sim.dir.Write(w.Store().Folder() + "/objects/" + snd3.sha256, "RIFF damaged on disk");
  const FileState before = w.State();
  try {
    w.Restore(backup);
    ADD_FAILURE() << "the restore went ahead";
  } catch (const BackupDamaged& damaged) {
    EXPECT_EQ(damaged.Files(), std::vector<std::string>{"sound/snd3.wav"});
    EXPECT_NE(std::string(damaged.what()).find("sound/snd3.wav"), std::string::npos) << damaged.what();
  }
  EXPECT_EQ(w.State(), before);
  EXPECT_EQ(w.Store().List(0, 0).size(), 1u);
}

// A backup that cannot be made (a file stands where the store's folder goes) refuses
// either install before its first change: every file, the executable included, stays.
TEST(InstallBackup, ABackupThatCannotBeMadeRefusesTheInstallWithNothingChanged) {
  for (void (*click)(Loader&) : {SaveClick, DeleteSaveClick}) {
    BackupWorld w;
    w.sim.dir.Write(std::string(kBackupFolderName), "not a folder");
    const auto before = w.sim.Snapshot();
    EXPECT_FALSE(w.Press(click));
    EXPECT_EQ(w.sim.Snapshot(), before);
    ASSERT_EQ(w.host.messages.size(), 1u);
    const std::string& text = w.host.messages[0].text;
    EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
    EXPECT_TRUE(text.starts_with("The backup could not be made: ")) << text;
    EXPECT_TRUE(text.ends_with("Nothing was installed.")) << text;
  }
}

// A backup that cannot be made refuses each operation with its own line saying nothing
// changed, after the reason, and says it once.
TEST(InstallBackup, ABackupThatCannotBeMadeEndsWithTheOperationsOwnLineOnce) {
  const struct {
    const char* operation;
    const char* unchanged;
  } cases[] = {{"install", kNothingInstalled}, {"import", kNothingChanged}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    test::SimFolder sim;
    sim.dir.Write(std::string(kBackupFolderName), "not a folder");
    const auto before = sim.Snapshot();
    try {
      (void)BackUpBeforeChange(sim.dir.Path(), 0, 0, {"sound/snd0.wav"}, kVariantSaveSounds, c.unchanged);
      ADD_FAILURE() << "the backup was made";
    } catch (const ChangeRefused& refused) {
      const std::string text = refused.what();
      EXPECT_TRUE(refused.Reason().starts_with("The backup could not be made: ")) << text;
      EXPECT_EQ(text, refused.Reason() + "\n\n" + c.unchanged);
      EXPECT_EQ(text.find("othing was"), text.rfind("othing was")) << text;
    }
    EXPECT_EQ(sim.Snapshot(), before);
  }
}

// A refused install makes no backup; each install keeps only the newest `keep` of its car
// and its first.
TEST(InstallBackup, ARefusedInstallMakesNoBackupAndOldOnesArePruned) {
  BackupWorld w;
  fs::permissions(w.sim.Target(2), fs::perms::owner_read);
  EXPECT_FALSE(w.Press(SaveClick));
  EXPECT_FALSE(fs::exists(w.Store().Folder()));
  fs::permissions(w.sim.Target(2), fs::perms::owner_read | fs::perms::owner_write);

  const InstallBackup keep_two{kVariantSaveSounds, 2};
  std::vector<std::string> ids;
  for (const char* take : {"a", "b", "c"}) {
    w.NewTakes(take);
    RunInstallSteps(w.loader, false, &keep_two);
    ids.push_back(w.Latest().id);
  }
  // The newest two, and the first, the state before the first install.
  const auto kept = w.Store().List(0, 0);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].id, ids[2]);
  EXPECT_EQ(kept[1].id, ids[1]);
  EXPECT_EQ(kept[2].id, ids[0]);
  EXPECT_TRUE(kept[2].first);
}

}  // namespace
}  // namespace vornak
