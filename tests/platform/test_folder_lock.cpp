#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "temp_dir.h"
#include "throwaway_user.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process as `user` and gives its exit status: 0 when every check
// held, else the number of the first that did not. `between` runs in this process while
// the child waits between its two halves (the child's `body` calls the `pause` it gets).
int AsUser(const test::ThrowawayUser& user, const std::function<int(const std::function<void()>& pause)>& body,
           const std::function<void()>& between) {
  int to_child[2], to_parent[2];
  if (::pipe(to_child) != 0 || ::pipe(to_parent) != 0) return 100;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(to_child[1]);
    ::close(to_parent[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.Gid()) != 0 || ::setuid(user.Uid()) != 0) ::_exit(101);
    const auto pause = [&] {
      char c = 0;
      if (::write(to_parent[1], "p", 1) != 1 || ::read(to_child[0], &c, 1) != 1) ::_exit(102);
    };
    int status = 103;
    try {
      status = body(pause);
    } catch (...) {
    }
    ::_exit(status);
  }
  // Only the child's ends stay open there, so a child that ends early ends the read.
  ::close(to_child[0]);
  ::close(to_parent[1]);
  char c = 0;
  if (::read(to_parent[0], &c, 1) == 1) {
    between();
    (void)::write(to_child[1], "g", 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(to_child[1]);
  ::close(to_parent[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 104;
}

// A reader in a folder it cannot write takes no lock while no lock file is there, and
// sees a change that began (or came and went) while it read; where the lock file is, it
// shares it, waits for a change that holds it, and leaves the file it cannot remove.
TEST(FolderLock, AReaderWhoCannotWriteTheFolderSharesItsLockOrSeesAChangeBegin) {
  test::ThrowawayUser user;
  if (!user.Made()) GTEST_SKIP() << user.WhyNot();
  test::TempDir dir;
  const std::string folder = dir.Path() + "/sim";
  fs::create_directory(folder);
  const std::string lock_file = folder + "/" + kLockName;
  const auto nothing = [] {};
  const struct {
    const char* what;
    bool lock_file_there;             // before the reader comes
    std::function<void()> meanwhile;  // while it reads
    bool undisturbed;                 // what the reader sees once it has read
    bool lock_file_after;
  } cases[] = {
      {"nothing happens", false, nothing, true, false},
      {"a change comes and goes", false, [&] { FolderLock change(folder, 1000); }, false, false},
      // As a change holds it: the file is there, taken.
      {"a change begins", false, [&] { WriteFileAtomically(lock_file, ""); }, false, true},
      {"a lock file is there", true, nothing, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(lock_file);
    if (c.lock_file_there) {
      WriteFileAtomically(lock_file, "");
      fs::permissions(lock_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const int status = AsUser(
        user,
        [&](const std::function<void()>& pause) {
          FolderLock lock(folder, 200, LockMode::Shared);
          if (!lock.Held()) return 1;
          pause();
          return lock.Undisturbed() == c.undisturbed ? 0 : 2;
        },
        c.meanwhile);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::exists(lock_file), c.lock_file_after) << "the reader made or removed it";
  }

  // A change holds the lock: the reader waits for it, and gives up when it keeps it.
  fs::remove(lock_file);
  std::optional<FolderLock> change(std::in_place, folder, 1000);
  ASSERT_TRUE(change->Held());
  fs::permissions(lock_file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(
      AsUser(
          user, [&](const std::function<void()>&) { return FolderLock(folder, 300, LockMode::Shared).Held() ? 1 : 0; },
          nothing),
      0);
}

// Readers share the lock and keep a change out; the last reader to let go removes the
// file, as a change does.
TEST(FolderLock, ReadersShareItKeepAChangeOutAndTheLastRemovesTheFile) {
  test::TempDir dir;
  const std::string lock_file = dir.Path() + "/" + kLockName;
  std::optional<FolderLock> first(std::in_place, dir.Path(), 200, LockMode::Shared);
  ASSERT_TRUE(first->Held());
  {
    const FolderLock second(dir.Path(), 200, LockMode::Shared);
    EXPECT_TRUE(second.Held()) << "readers share it";
    EXPECT_FALSE(FolderLock(dir.Path(), 200).Held()) << "a change waits for the readers";
  }
  EXPECT_TRUE(fs::exists(lock_file)) << "removed while a reader held it";
  struct stat info {};
  ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0044, 0044 & ~static_cast<unsigned>(::umask(::umask(0)))) << "readable by readers";
  first.reset();
  EXPECT_FALSE(fs::exists(lock_file));
  EXPECT_TRUE(FolderLock(dir.Path(), 200).Held());
  EXPECT_FALSE(fs::exists(lock_file));
}

}  // namespace
}  // namespace vornak
