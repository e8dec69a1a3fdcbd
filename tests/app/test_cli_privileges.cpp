// Root in a simulator folder that another user owns: the program becomes that user before
// it opens anything there, so links the user planted to files only root may read lead
// nowhere. The real program, run as root, on folders given to a throwaway account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "../loader/install_fixture.h"
#include "../platform/throwaway_user.h"
#include "loader/backup_store.h"
#include "run_program.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using CliRun = test::ProgramRun;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A file only root may read, with a text found nowhere else.
struct RootOnlyFile {
  test::TempDir dir;
  std::string secret, path;

  RootOnlyFile() {
    std::random_device rd;
    std::ostringstream text;
    text << "vornak secret " << std::hex << rd() << rd();
    secret = text.str();
    path = dir.Write("shadow", secret);
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
  }
  // Still root's, unreadable by others and unchanged.
  void ExpectUntouched() const {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadAll(path), secret);
  }
};

// Every file under `folder` (links not followed: the store included) holding `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink() &&
        ReadAll(entry.path().string()).find(text) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

void Plant(const std::string& path, const std::string& target) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

std::string RanAs(const test::ThrowawayUser& user) {
  return "vornak: running as user " + user.Name() + " (uid " + std::to_string(user.Uid()) +
         "), who owns the simulator folder \"";
}

TEST(CliPrivileges, LinksTheOwnerPlantedToAFileOnlyRootMayReadLeakNothing) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  const RootOnlyFile shadow;
  struct Case {
    const char* what;
    std::function<std::string(const test::SimFolder&)> linked;  // "" : nothing planted
    std::string args;
    int status;
    std::string err_part;
  } cases[] = {
      {"nothing planted", [](const test::SimFolder&) { return std::string(); }, "", 0, ""},
      {"a recording the profile names", [](const test::SimFolder& s) { return s.Source(0); }, "", 1, "cannot be read"},
      {"the installed snd0.wav", [](const test::SimFolder& s) { return s.Target(0); }, "", 1,
       "The backup could not be made"},
      {"the options file", [](const test::SimFolder& s) { return s.Options(); }, "", 1,
       "The options file could not be read"},
      {"the mod executable, deleted by the install", [](const test::SimFolder& s) { return s.Executable(); },
       "--delete-exe", 1, "The backup could not be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    const std::string linked = c.linked(sim);
    if (!linked.empty()) Plant(linked, shadow.path);
    ASSERT_TRUE(user.Own(sim.dir.Path()));

    const CliRun run = test::RunProgram("install --mod 0 --car 0 " + c.args + " --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(Count(run.err, RanAs(user) + sim.dir.Path() + "\"\n"), 1u) << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    EXPECT_EQ(FilesHolding(sim.dir.Path(), shadow.secret), std::vector<std::string>());
    shadow.ExpectUntouched();
    if (c.status == 0) {
      // Written by the user: theirs, as files they install themselves would be.
      for (int slot = 0; slot < kSlotCount; ++slot) {
        struct stat st {};
        ASSERT_EQ(::lstat(sim.Target(slot).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.Uid());
        EXPECT_EQ(ReadAll(sim.Target(slot)), sim.Recording(slot));
      }
    }
  }
}

// In a sticky folder (as /tmp is) only a file's owner may replace it: an installed sound
// that root owns there stops the folder owner's install, so the dry run and the install
// both refuse it before the first change.
TEST(CliPrivileges, AFileOfAnotherUserInAStickyFolderIsRefusedBeforeTheFirstChange) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  for (const char* mode : {" --dry-run", ""}) {
    SCOPED_TRACE(mode);
    test::SimFolder sim;
    ASSERT_TRUE(user.Own(sim.dir.Path()));
    const std::string sound = fs::path(sim.Target(3)).parent_path().string();
    ASSERT_EQ(::chown(sound.c_str(), 0, 0), 0);
    fs::permissions(sound, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    ASSERT_EQ(::chown(sim.Target(3).c_str(), 0, 0), 0);
    const auto before = sim.Snapshot();
    const CliRun run =
        test::RunProgram(std::string("install --mod 0 --car 0") + mode + " --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(
        run.err.find("snd3.wav\": it belongs to another user in a folder where only a file's owner may replace it"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(sim.Snapshot(), before);
    EXPECT_FALSE(fs::exists(sim.dir.Path() + "/vornak-backups"));
  }
}

// Each subcommand that takes a simulator folder, wherever --sim-folder stands, takes the
// owner's identity once; in root's own folder it stays root and says nothing.
TEST(CliPrivileges, EverySubcommandBecomesTheFolderOwnerOnce) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  test::TempDir out;
  ASSERT_TRUE(user.Own(out.Path()));  // where the user may write the rendered file
  const std::string subcommands[] = {
      "list",
      "install --mod 0 --car 0 --dry-run",
      "restore --mod 0 --car 0 --dry-run",
      "backups",
      "check --mod 0 --car 0",
      "render --mod 0 --car 0 --seconds 1 --out '" + out.Path() + "/render.wav'",
  };
  for (const std::string& subcommand : subcommands)
    for (const bool users : {true, false})
      for (const bool before : {true, false}) {
        SCOPED_TRACE(subcommand + (users ? ", the user's folder" : ", root's folder") +
                     (before ? ", --sim-folder before" : ", --sim-folder after"));
        test::SimFolder sim;
        if (users) {
          ASSERT_TRUE(user.Own(sim.dir.Path()));
        }
        const std::string folder = "--sim-folder '" + sim.dir.Path() + "'";
        const CliRun run = test::RunProgram(before ? folder + " " + subcommand : subcommand + " " + folder);
        EXPECT_NE(run.status, 2) << run.err;
        EXPECT_EQ(Count(run.err, RanAs(user) + sim.dir.Path() + "\"\n"), users ? 1u : 0u) << run.err;
        EXPECT_EQ(Count(run.err, "running as"), users ? 1u : 0u) << run.err;
      }
}

TEST(CliPrivileges, WhenTheOwnersIdentityCannotBeTakenNothingIsDone) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  // Root without the capabilities to change its user or groups.
  const std::string without = "setpriv --inh-caps=-all --bounding-set=-setuid,-setgid ";
  if (std::system((without + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "setpriv cannot drop capabilities here";
  }
  test::SimFolder sim;
  ASSERT_TRUE(user.Own(sim.dir.Path()));
  const auto before = sim.Snapshot();

  const CliRun run =
      test::RunProgram("install --mod 0 --car 0 --delete-exe --sim-folder '" + sim.dir.Path() + "'", without);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("vornak: could not become user " + user.Name()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Nothing was done."), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(sim.Snapshot(), before);
  EXPECT_FALSE(fs::exists(sim.dir.Path() + "/" + kBackupFolderName));
  EXPECT_FALSE(fs::exists(sim.dir.Path() + "/" + kLockName));
}

// Whoever can write in the folder could plant the lock file; it is never followed or
// opened as anything but a plain file. Needs no root: the folder is the runner's own.
TEST(CliPrivileges, ALockFileThatIsNotAPlainFileIsRefused) {
  test::TempDir elsewhere;
  const std::string existing = elsewhere.Write("existing", "untouched");
  const std::string missing = elsewhere.Path() + "/created-through-the-link";
  struct Case {
    const char* what;
    std::function<void(const std::string& lock)> plant;
    std::string err_part;
  } cases[] = {
      {"a link to a path that does not exist", [&](const std::string& lock) { fs::create_symlink(missing, lock); },
       "is a link; remove it and try again."},
      {"a link to a file", [&](const std::string& lock) { fs::create_symlink(existing, lock); },
       "is a link; remove it and try again."},
      {"a pipe", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "is not a plain file; remove it and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    const std::string lock = sim.dir.Path() + "/" + kLockName;
    c.plant(lock);
    const auto before = sim.Snapshot();
    const CliRun run = test::RunProgram("install --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("The lock file \"" + lock + "\" " + c.err_part), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(ReadAll(existing), "untouched");
    EXPECT_EQ(sim.Snapshot(), before);
    EXPECT_TRUE(fs::is_symlink(lock) || fs::is_fifo(lock));  // the user's to remove, not ours
  }
}

}  // namespace
}  // namespace vornak
