#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "install_fixture.h"
#include "loader/backup_store.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_lines.h"
#include "recording_host.h"
#include "test_system.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

struct World : test::LoaderModelWorld {
  // Every entry under the folder: a link by its target, a large file by its size, the
  // others by their bytes (a link may point at a file that cannot or should not be read).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sim.dir.Path())) {
      const std::string path = entry.path().string();
      if (entry.is_symlink())
        files[path] = "link to " + fs::read_symlink(path).string();
      else if (entry.is_directory())
        files[path] = "folder";
      else if (fs::file_size(path) > (1 << 20))
        files[path] = "size " + std::to_string(fs::file_size(path));
      else
        files[path] = ReadAll(path);
    }
    return files;
  }
};

std::string Utf16(bool little_endian) {
  const std::string text = test::FixtureOptionsText();
  std::string wide = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : text) {
    if (little_endian)
      wide += std::string{c, '\0'};
    else
      wide += std::string{'\0', c};
  }
  return wide;
}

// What can be known before the first change refuses the install before it, both in the
// plan the dry run prints and at the button: every file as it was, one message that
// says why.
TEST(InstallPreflight, RefusesBeforeTheFirstChange) {
  struct Case {
    const char* what;
    // Sets up the fault; false when this machine cannot make it (the case is skipped).
    std::function<bool(World&)> arrange;
    std::string message_part;
    std::function<void(World&)> undo = [](World&) {};
  };
  const Case cases[] = {
      {"a folder in place of an installed sound",
       [](World& w) {
         fs::remove(w.sim.Target(3));
         fs::create_directory(w.sim.Target(3));
         return true;
       },
       "snd3.wav\" is a folder, so the install cannot replace it."},
      {"a folder in place of the options file",
       [](World& w) {
         fs::remove(w.sim.Options());
         fs::create_directory(w.sim.Options());
         return true;
       },
       "v1.00.xml\" is a folder"},
      {"the installed sound folder cannot be written into",
       [](World& w) { return test::SetImmutable(InstalledSoundDir(w.sim.paths), true); },
       "The install cannot write into the folder \"",
       [](World& w) { test::SetImmutable(InstalledSoundDir(w.sim.paths), false); }},
      {"a recording that fails half-way through its read",
       [](World& w) {
         // A real file whose read fails: the process's own memory at address 0.
         // Only a system whose root holds /proc has such a file (not Windows).
         if (!fs::path("/proc/self/mem").is_absolute() || !fs::exists("/proc/self/mem")) return false;
         fs::remove(w.sim.Source(2));
         test::MakeLink("/proc/self/mem", w.sim.Source(2));
         return true;
       },
       "The recording of sound 2 cannot be read. Could not read"},
      {"a recording that cannot be opened",
       [](World& w) {
         fs::remove(w.sim.Source(5));
         w.sim.dir.Write(w.sim.Source(5), "RIFF");
         if (test::MakeUnreadable(w.sim.Source(5))) return true;
         fs::remove(w.sim.Source(5));
         // Root opens any plain file; a write-only setting of the kernel it cannot read.
         if (!test::RunningAsRoot() || !fs::exists("/proc/sys/vm/compact_memory")) return false;
         test::MakeLink("/proc/sys/vm/compact_memory", w.sim.Source(5));
         return true;
       },
       "The recording of sound 5 cannot be read. Could not open"},
      {"not enough free space for the new bytes",
       [](World& w) {
         const uintmax_t free_bytes = test::FreeBytes(w.sim.dir.Path());
         if (free_bytes == 0) return false;
         std::error_code ec;
         // Sparse, so it takes no room itself; well beyond the free space, which others
         // may change meanwhile.
         fs::resize_file(w.sim.Source(6), free_bytes * 4 + (1u << 30), ec);
         return !ec;
       },
       "The install needs "},
      // Names the Editor's setting may hold that the profile would write as another's.
      {"a recording name with a double quote",
       [](World& w) {
         w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + "my\"snd.wav", test::SimFolder::Recording(4));
         w.loader.Chassis.SoundFileNames[4] = "my\"snd.wav";
         return true;
       },
       "Sound 4 names the recording \"my\"snd.wav\", which the profile (qelta.ini) cannot hold: a double quote"},
      {"a recording name with a line break",
       [](World& w) {
         w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + "two\nlines.wav", test::SimFolder::Recording(0));
         w.loader.Chassis.SoundFileNames[0] = "two\nlines.wav";
         return true;
       },
       "Sound 0 names the recording \"two\\x0alines.wav\", which the profile (qelta.ini) cannot hold: a line break"},
      {"a recording name with a carriage return",
       [](World& w) {
         w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + "cr\r.wav", test::SimFolder::Recording(6));
         w.loader.Chassis.SoundFileNames[6] = "cr\r.wav";
         return true;
       },
       "Sound 6 names the recording \"cr\\x0d.wav\", which the profile (qelta.ini) cannot hold: a line break"},
      {"a UTF-16 options file, little-endian",
       [](World& w) {
         w.sim.dir.Write(w.sim.Options(), Utf16(true));
         w.loader.ReadOptions();
         return true;
       },
       "is UTF-16 text (it starts with a UTF-16 byte order mark)"},
      {"a UTF-16 options file, big-endian",
       [](World& w) {
         w.sim.dir.Write(w.sim.Options(), Utf16(false));
         w.loader.ReadOptions();
         return true;
       },
       "is UTF-16 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (!c.arrange(w)) {
      c.undo(w);
      std::cout << "skipped on this machine: " << c.what << "\n";
      continue;
    }
    const auto before = w.Snapshot();
    std::string planned;
    try {
      (void)PlanInstall(w.loader);
      ADD_FAILURE() << "the plan was not refused";
    } catch (const InstallRefused& refused) {
      planned = refused.what();
    }
    EXPECT_EQ(w.Snapshot(), before);
    EXPECT_FALSE(w.Press(SaveClick));
    c.undo(w);
    EXPECT_EQ(w.Snapshot(), before);
    ASSERT_EQ(w.host.messages.size(), 1u);
    const auto& message = w.host.messages[0];
    EXPECT_EQ(message.icon, Icon::Error);
    EXPECT_EQ(message.title, "Vornak Loader");
    // The same refusal as the plan's (the free bytes it names may have moved since).
    EXPECT_EQ(message.text.substr(0, message.text.find(", which has")), planned.substr(0, planned.find(", which has")));
    EXPECT_NE(message.text.find(c.message_part), std::string::npos) << message.text;
    EXPECT_TRUE(message.text.ends_with("\n\nNothing was installed.")) << message.text;
  }
}

// A missing recording is the install's own stop, not a refusal: the sounds before it
// are copied, even when a later recording could not be read either.
TEST(InstallPreflight, AMissingRecordingStillCopiesTheSoundsBeforeIt) {
  World w;
  fs::remove(w.sim.Source(4));
  fs::remove(w.sim.Source(5));
  test::MakeLink("/proc/self/mem", w.sim.Source(5));
  EXPECT_FALSE(w.Press(SaveClick));
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_TRUE(w.host.messages[0].text.starts_with(MissingRecordingMessage(4) + "\n\n")) << w.host.messages[0].text;
  for (int i = 0; i < kSlotCount; ++i)
    EXPECT_EQ(ReadAll(w.sim.Target(i)), i < 4 ? w.sim.Recording(i) : w.sim.OldSound(i)) << i;
}

// The install replaces a link by the file; the read-only file it pointed to is no
// reason to refuse, and stays as it was.
TEST(InstallPreflight, ALinkToAReadOnlyFileIsReplacedNotRefused) {
  World w;
  const std::string shared = w.sim.dir.Write("shared/snd0.wav", "shared sound");
  fs::permissions(shared, fs::perms::owner_read);
  fs::remove(w.sim.Target(0));
  test::MakeLink(shared, w.sim.Target(0));
  EXPECT_TRUE(w.Press(SaveClick));
  EXPECT_TRUE(w.host.messages.empty());
  EXPECT_FALSE(fs::is_symlink(w.sim.Target(0)));
  EXPECT_EQ(ReadAll(w.sim.Target(0)), w.sim.Recording(0));
  EXPECT_EQ(ReadAll(shared), "shared sound");
}

// While another install holds the simulator folder, a second one waits a moment, then
// says so and changes nothing; once the first is done, it runs.
TEST(InstallLock, ASecondInstallWaitsThenSaysAnotherIsRunning) {
  for (void (*click)(Loader&) : {SaveClick, DeleteSaveClick}) {
    World w;
    const auto before = w.Snapshot();
    {
      FolderLock other(w.sim.dir.Path(), 0);
      ASSERT_TRUE(other.Held());
      EXPECT_FALSE(w.Press(click));
      ASSERT_EQ(w.host.messages.size(), 1u);
      EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
      EXPECT_EQ(w.host.messages[0].text, "Another install or restore is running in the simulator folder \"" +
                                             w.sim.dir.Path() +
                                             "\". Nothing was changed; try again when it has finished.");
      auto now = w.Snapshot();
      // The other install's.
      std::erase_if(now, [](const auto& entry) { return fs::path(entry.first).filename() == kLockName; });
      EXPECT_EQ(now, before);
    }
    EXPECT_TRUE(w.Press(click));
    EXPECT_EQ(ReadAll(w.sim.Target(6)), w.sim.Recording(6));
    EXPECT_FALSE(fs::exists(w.sim.dir.Path() + "/" + kLockName));
  }
}

// What a killed install or restore left in any folder the tool writes into, for any
// car, is removed by the next one; a temporary-looking file elsewhere is not the tool's
// to remove.
TEST(InstallLock, TheNextInstallRemovesWhatAKilledOneLeft) {
  World w;
  const std::string left[] = {
      w.sim.dir.Write(w.sim.Target(2).substr(0, w.sim.Target(2).rfind('/') + 1) + kTempPrefix + "1f2e-snd2.wav",
                      "half"),
      w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 0) + kTempPrefix + "77-qelta.ini", "half a profile"),
      w.sim.dir.Write(w.sim.Options().substr(0, w.sim.Options().rfind('/') + 1) + kTempPrefix + "9-probe", ""),
      // and in the backup store, a copy and a manifest cut short
      w.sim.dir.Write(w.sim.dir.Path() + "/" + kBackupFolderName + "/objects/" + kTempPrefix + "3-object",
                      "half a copy"),
      w.sim.dir.Write(w.sim.dir.Path() + "/" + kBackupFolderName + "/manifests/" + kTempPrefix + "4-manifest", "half"),
      // another car's profile, and the mod executable a killed restore was bringing back
      w.sim.dir.Write(ChassisSoundDir(w.sim.paths, 0, 1) + kTempPrefix + "5-qelta.ini", "x"),
      w.sim.dir.Write(w.sim.dir.Path() + "/" + kTempPrefix + "6-ostara67.exe", "half an executable"),
  };
  const std::string elsewhere = w.sim.dir.Write(w.sim.dir.Path() + "/Mods/" + kTempPrefix + "7-notes.txt", "x");
  EXPECT_TRUE(w.Press(SaveClick));
  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(elsewhere));
}

}  // namespace
}  // namespace vornak
