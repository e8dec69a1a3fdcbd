// What the command line says when an operation stops or is refused: which sounds a stop
// left copied, the whole space an install needs, an unreadable profile called so, and
// composed messages whose sentences end once each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "../loader/install_fixture.h"
#include "../platform/throwaway_user.h"
#include "demo_folders.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/install.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

using test::MakeDemo;

namespace fs = std::filesystem;
using test::ReadAll;

// The command line in this process (fast enough for every car), on `sim`.
test::ProgramRun OnSim(const std::string& sim, std::vector<std::string> args) {
  args.push_back("--sim-folder");
  args.push_back(sim);
  return test::RunInProcess(std::move(args));
}

std::vector<std::string> Car(const char* command, int mod, int car, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {command, "--mod", std::to_string(mod), "--car", std::to_string(car)};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

using Folder = test::DemoFolder;

// The sounds before `slot` ("sounds 0 to 3"), how they are said to be copied ("were
// copied", "would be copied") and where to.
std::string Copied(int slot, const std::string& how) {
  const std::string last = std::to_string(slot - 1);
  const std::string were = slot == 1 ? "was" : "were";
  if (slot == 1) return "sound 0 " + (how == "were" ? were : how) + " copied (to snd0.wav)";
  if (slot == 2) return "sounds 0 and 1 " + how + " copied (to snd0.wav and snd1.wav)";
  return "sounds 0 to " + last + " " + how + " copied (to snd0.wav .. snd" + last + ".wav)";
}

// What a stop before sound `slot` leaves, in the user's words.
std::string LeftByAStopAt(int slot) {
  if (slot == 0) return "Nothing was installed.";
  std::string copied = Copied(slot, "were");
  copied[0] = 'S';
  const std::string rest = slot == 6   ? "sound 6"
                           : slot == 5 ? "sounds 5 and 6"
                                       : "sounds " + std::to_string(slot) + " to 6";
  return copied + "; " + rest + ", the profile and the options file were not changed.";
}

// What the dry run says of the same stop.
std::string ForecastOfAStopAt(int slot) {
  return "The install would stop at sound " + std::to_string(slot) + ": " +
         (slot == 0 ? "nothing would be changed" : Copied(slot, "would be") + ", nothing else") + ".\n";
}

class EveryCarMessages : public testing::TestWithParam<Folder> {};

// With the recording of sound 4 missing (or of the first sound naming the same file), the
// dry run and the install both stop there and both say which sounds are copied before it;
// the install copies exactly those.
TEST_P(EveryCarMessages, AStopAtAMissingRecordingSaysWhichSoundsWereCopied) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\")");
    const ChassisSetting profile = ParseProfile(ReadFileBytes(ProfilePath(sim, folder.mod, car)));
    const std::string chassis = ChassisSoundDir(sim, folder.mod, car);
    std::array<std::string, kSlotCount> recordings;
    for (int slot = 0; slot < kSlotCount; ++slot)
      recordings[slot] = SpelledOnDisk(chassis + profile.SoundFileNames[slot]);
    int stop = 0;
    while (recordings[stop] != recordings[4]) ++stop;
    std::array<std::string, kSlotCount> installed_before;
    for (int slot = 0; slot < kSlotCount; ++slot)
      installed_before[slot] = ReadAll(SpelledOnDisk(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav"));
    const std::string kept = ReadAll(recordings[4]);
    fs::rename(recordings[4], dir.Path() + "/away.wav");

    const test::ProgramRun dry = OnSim(sim, Car("install", folder.mod, car, {"--dry-run"}));
    EXPECT_EQ(dry.status, 1) << dry.err;
    EXPECT_NE(dry.out.find(ForecastOfAStopAt(stop)), std::string::npos) << dry.out;

    const test::ProgramRun install = OnSim(sim, Car("install", folder.mod, car));
    EXPECT_EQ(install.status, 1) << install.err;
    // Said in the command's name, the missing file named as it is on disk.
    EXPECT_NE(install.err.find("vornak install: the recording of sound " + std::to_string(stop) + ", \"" +
                               fs::path(recordings[stop]).parent_path().string() + "/" +
                               profile.SoundFileNames[stop] + "\", does not exist.\n\n" + LeftByAStopAt(stop) + "\n"),
              std::string::npos)
        << install.err;
    for (int slot = 0; slot < kSlotCount; ++slot)
      EXPECT_EQ(ReadAll(SpelledOnDisk(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav")),
                slot < stop ? ReadAll(recordings[slot]) : installed_before[slot])
          << "snd" << slot << ".wav";
    fs::rename(dir.Path() + "/away.wav", recordings[4]);
    ASSERT_EQ(ReadAll(recordings[4]), kept);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCarMessages, test::EveryDemoFolder(), test::DemoFolderName);

// A small file system of its own, so that a test can set its free space to the byte.
class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes) {
    if (::geteuid() != 0) {
      m_why_not = "only root can mount a file system of a set size";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      m_why_not = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    m_mounted = true;
    m_filler = ::open((m_dir.Path() + "/.filler").c_str(), O_RDWR | O_CREAT, 0600);
  }
  ~SmallDisk() {
    if (m_filler >= 0) ::close(m_filler);
    if (m_mounted) ::umount2(m_dir.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_mounted && m_filler >= 0; }
  const std::string& WhyNot() const { return m_why_not; }
  const std::string& Path() const { return m_dir.Path(); }

  uint64_t Free() const {
    struct statvfs space {};
    EXPECT_EQ(::statvfs(Path().c_str(), &space), 0);
    return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  }
  // Takes or gives back room until exactly `bytes` are free.
  void LeaveFree(uint64_t bytes) {
    const uint64_t now = Free();
    const off_t size = ::lseek(m_filler, 0, SEEK_END);
    if (now > bytes) {
      ASSERT_EQ(::posix_fallocate(m_filler, 0, size + static_cast<off_t>(now - bytes)), 0);
    } else {
      ASSERT_GE(static_cast<uint64_t>(size), bytes - now);
      ASSERT_EQ(::ftruncate(m_filler, size - static_cast<off_t>(bytes - now)), 0);
    }
    ASSERT_EQ(Free(), bytes);
  }

 private:
  test::TempDir m_dir;
  std::string m_why_not;
  bool m_mounted = false;
  int m_filler = -1;
};

// On a disk with no room, the dry run and the install name the same need, all of it the
// first time: with exactly that much free, the dry run says the install completes and
// it does. Every car of the exact and the mixed-case demo folder.
TEST(CliMessages, ASpaceRefusalNamesTheWholeNeedTheFirstTimeOnEveryCar) {
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed-case folder" : "exact folder");
    SmallDisk disk(40u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    const std::string sim = MakeDemo(disk.Path() + "/sim", mixed_case);
    const std::regex needs("The install needs ([0-9]+) bytes on the disk of \"[^\"]*\", which has 0 bytes free \\(");
    for (int mod = 0; mod < kModCount; ++mod) {
      for (int car = 0; car < CarCount(mod); ++car) {
        SCOPED_TRACE("mod " + std::to_string(mod) + ", car " + std::to_string(car));
        disk.LeaveFree(0);
        const test::ProgramRun dry = OnSim(sim, Car("install", mod, car, {"--dry-run"}));
        const test::ProgramRun refused = OnSim(sim, Car("install", mod, car));
        std::smatch need;
        ASSERT_TRUE(std::regex_search(dry.err, need, needs)) << dry.err;
        EXPECT_EQ(dry.status, 1);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(need[0].str()), std::string::npos) << refused.err;
        const uint64_t bytes = std::stoull(need[1].str());

        disk.LeaveFree(bytes);
        const test::ProgramRun promised = OnSim(sim, Car("install", mod, car, {"--dry-run"}));
        EXPECT_EQ(promised.status, 0) << promised.err;
        EXPECT_NE(promised.out.find("The install would complete."), std::string::npos) << promised.out;
        const test::ProgramRun done = OnSim(sim, Car("install", mod, car));
        EXPECT_EQ(done.status, 0) << done.err;
        // Room for the next car's own backup.
        fs::remove_all(sim + "/vornak-backups");
      }
    }
  }
}

// A profile that is there but cannot be read (here: its owner, whom root becomes, may
// not read it) is called unreadable, with the system's reason, by every command that
// reads it; never corrupted or damaged. The first car of each mod (the mods whose cars
// share the mod's folder included), on the exact and the mixed-case folder.
TEST(CliMessages, AnUnreadableProfileIsSaidToBeUnreadableNotCorrupted) {
  test::ThrowawayUser user;
  if (!user.Made()) GTEST_SKIP() << user.WhyNot();
  for (const bool mixed_case : {false, true}) {
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string sim = MakeDemo(dir.Path() + "/sim", mixed_case);
    ASSERT_TRUE(user.Own(sim));
    for (int mod = 0; mod < kModCount; ++mod) {
      const std::string profile = SpelledOnDisk(ProfilePath(sim, mod, 0));
      const fs::perms mode = fs::status(profile).permissions();
      const auto before = test::WholeTree(sim);
      ASSERT_EQ(::chmod(profile.c_str(), 0), 0);
      const std::string on = " --mod " + std::to_string(mod) + " --car 0 --sim-folder '" + sim + "'";
      const struct {
        const char* command;
        std::string args;
        int status;
        const char* says;
      } commands[] = {
          {"install --dry-run", "install --dry-run" + on, 1, kProfileUnreadableMessage},
          {"install", "install" + on, 1, kProfileUnreadableMessage},
          {"check", "check" + on, 3, "cannot be read: Could not open"},
          {"render", "render --seconds 0.1 --out '" + dir.Path() + "/r.wav'" + on, 1, "cannot be read: Could not open"},
          {"export", "export --out '" + dir.Path() + "/e.zip'" + on, 1, "cannot be read: Could not open"},
      };
      for (const auto& c : commands) {
        SCOPED_TRACE(std::string(c.command) + ", mod " + std::to_string(mod) + (mixed_case ? ", mixed case" : ""));
        const test::ProgramRun run = test::RunProgram(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("corrupted"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
      }
      fs::permissions(profile, mode);
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    }
  }
}

// A render that the system gives too few threads (a limit on the user's processes) says
// so and how to do with fewer, and ends with status 1 rather than an abort; with one
// mixing thread it renders.
TEST(CliMessages, ARenderGivenTooFewThreadsSaysSoAndEndsWithOne) {
  test::ThrowawayUser user;
  if (!user.Made()) GTEST_SKIP() << user.WhyNot();
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string sim = MakeDemo(dir.Path() + "/sim", false);
  ASSERT_TRUE(user.Own(dir.Path()));
  const std::string wav = dir.Path() + "/r.wav";
  // The program becomes the folder's owner, whose processes and threads the limit counts:
  // the program itself and four mixing threads for the four slots this car's sweep plays
  // are more than it allows, one mixing thread is not.
  const std::string render = "render --mod 0 --car 1 --seconds 0.2 --out '" + wav + "' --sim-folder '" + sim + "'";
  const test::ProgramRun refused = test::RunProgram(render + " --threads 7", "prlimit --nproc=4 ");
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("vornak render: The render could not start its 4 mixing threads"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--threads 1"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(wav));
  const test::ProgramRun one = test::RunProgram(render + " --threads 1", "prlimit --nproc=4 ");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_GT(fs::file_size(wav), 44u);
}

// Each sentence of a composed refusal ends once: no stop doubled ("finished.."), no
// sentence run into the next ("folder Nothing was changed."), and the message ends with
// its stop.
void ExpectSentencesEndOnce(const std::string& text) {
  EXPECT_FALSE(std::regex_search(text, std::regex("\\.\\.(\\s|$|\")"))) << text;
  EXPECT_FALSE(
      std::regex_search(text, std::regex("[^.!?:\\s]\\s+(Nothing (was|is)|The (install|restore|import) would)")))
      << text;
  const size_t end = text.find_last_not_of("\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(text[end], '.') << text;
}

TEST(CliMessages, ComposedRefusalsEndEachSentenceOnce) {
  const auto lock_held = [](test::SimFolder& s) { fs::create_directory(s.dir.Path() + "/" + kLockName); };
  const auto outside_entry = [](test::SimFolder& s) {
    BackupStore store(s.dir.Path());
    BackupInfo info = store.List().at(0);
    info.files.push_back({"../outside/victim", false, 0, {}});
    s.dir.Write("vornak-backups/manifests/" + info.id, FormatManifest(info));
  };
  const auto read_only_sound = [](test::SimFolder& s) { fs::permissions(s.Target(5), fs::perms::owner_read); };
  const auto utf16_options = [](test::SimFolder& s) { s.dir.Write(s.Options(), std::string("\xFF\xFE<\0?\0", 6)); };
  const auto store_a_link = [](test::SimFolder& s) {
    fs::remove_all(s.dir.Path() + "/vornak-backups");
    fs::create_directory(s.dir.Path() + "/elsewhere");
    fs::create_directory_symlink(s.dir.Path() + "/elsewhere", s.dir.Path() + "/vornak-backups");
  };
  const auto no_archive = [](test::SimFolder& s) { s.dir.Write("not.zip", "not an archive"); };
  const auto none = [](test::SimFolder&) {};
  const char* busy = "Another install or restore is running";
  const struct {
    const char* what;
    std::function<void(test::SimFolder&)> arrange;
    std::string args;
    const char* says;
    bool another_holds_the_lock = false;
  } cases[] = {
      {"install, another holds the lock", none, "install --mod 0 --car 0", busy, true},
      {"restore, another holds the lock", none, "restore --mod 0 --car 0", busy, true},
      {"restore's dry run, another holds the lock", none, "restore --mod 0 --car 0 --dry-run", busy, true},
      {"install, the lock cannot be taken", lock_held, "install --mod 0 --car 0", ".vornak-lock"},
      {"restore, the lock cannot be taken", lock_held, "restore --mod 0 --car 0", ".vornak-lock"},
      {"restore's dry run, the lock cannot be taken", lock_held, "restore --mod 0 --car 0 --dry-run", ".vornak-lock"},
      {"restore, an entry leaving the folder", outside_entry, "restore --mod 0 --car 0", "outside"},
      {"restore's dry run, an entry leaving the folder", outside_entry, "restore --mod 0 --car 0 --dry-run", "outside"},
      {"restore of another car's backup", [](test::SimFolder&) {}, "restore --mod 0 --car 1 --backup ID",
       "not of mod 0, car 1"},
      {"install, a read-only sound", read_only_sound, "install --mod 0 --car 0", "read-only"},
      {"install's dry run, a read-only sound", read_only_sound, "install --mod 0 --car 0 --dry-run", "read-only"},
      {"install, a UTF-16 options file", utf16_options, "install --mod 0 --car 0", "UTF-16"},
      {"install, the backup store a link", store_a_link, "install --mod 0 --car 0", "The backup could not be made"},
      {"import, not an archive", no_archive, "import NOT_ZIP --mod 0 --car 0", "cannot be read"},
      {"import's dry run, not an archive", no_archive, "import NOT_ZIP --mod 0 --car 0 --dry-run", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    ASSERT_EQ(test::RunProgram("install --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'").status, 0);
    const std::string id = BackupStore(sim.dir.Path()).List().at(0).id;
    c.arrange(sim);
    std::string args = std::regex_replace(c.args, std::regex("\\bID\\b"), id);
    args = std::regex_replace(args, std::regex("NOT_ZIP"), "'" + sim.dir.Path() + "/not.zip'");
    const auto before = test::WholeTree(sim.dir.Path());
    std::optional<InstallLock> held;
    if (c.another_holds_the_lock) held.emplace(sim.dir.Path());  // as a change holds it: a dry run waits too
    const test::ProgramRun run = test::RunProgram(args + " --sim-folder '" + sim.dir.Path() + "'");
    held.reset();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    ExpectSentencesEndOnce(run.err);
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim.dir.Path()), before), "");
  }
}

}  // namespace
}  // namespace vornak
