// Root taking on the identity of a simulator folder's owner. The change is for good, so
// each case runs in a child process (a death test) that reports what it found.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/identity.h"
#include "temp_dir.h"
#include "throwaway_user.h"

namespace vornak {
namespace {

struct Expected {
  bool changes;  // false: the process stays root
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::vector<gid_t> groups;  // sorted
};

std::vector<gid_t> Groups() {
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

// In the child: takes the identity for `folder` and ends the process with 0 when it is
// `expected` in every part, else 1 with what differed on stderr.
[[noreturn]] void BecomeAndCheck(const std::string& folder, const Expected& expected, const std::string& root_only) {
  int wrong = 0;
  const auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "wrong: %s\n", what);
      ++wrong;
    }
  };
  std::optional<FolderOwner> owner;
  try {
    owner = TakeFolderOwnersIdentity(folder);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "refused: %s\n", failure.what());
    std::_Exit(1);
  }
  check(owner.has_value() == expected.changes, "whether the identity changed");
  if (!expected.changes) {
    check(::geteuid() == 0 && ::getuid() == 0, "still root");
    std::_Exit(wrong == 0 ? 0 : 1);
  }
  if (owner) {
    check(owner->uid == expected.uid && owner->gid == expected.gid && owner->name == expected.name,
          "the owner reported");
  }
  check(::getuid() == expected.uid && ::geteuid() == expected.uid, "uid");
  check(::getgid() == expected.gid && ::getegid() == expected.gid, "gid");
  check(Groups() == expected.groups, "supplementary groups");
  check(::setuid(0) != 0 && ::seteuid(0) != 0, "root cannot be taken back");
  const int fd = ::open(root_only.c_str(), O_RDONLY);
  check(fd < 0 && errno == EACCES, "a file only root may read stays unreadable");
  std::_Exit(wrong == 0 ? 0 : 1);
}

// A uid and a gid that no account or group uses.
uid_t UnusedId() {
  for (uid_t id = 61234;; ++id)
    if (!::getpwuid(id) && !::getgrgid(id)) return id;
}

TEST(FolderOwnersIdentity, RootBecomesTheOwnerWithTheirGroupsAndCannotComeBack) {
  // A group besides the primary one, to show the account's own groups replace root's.
  const group* extra = nullptr;
  for (const char* name : {"audio", "video", "daemon"})
    if ((extra = ::getgrnam(name))) break;
  test::ThrowawayUser user(extra ? extra->gr_name : "");
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  test::TempDir secret_dir;
  const std::string root_only = secret_dir.Write("secret", "only root reads this");
  ASSERT_EQ(::chmod(root_only.c_str(), 0600), 0);

  const uid_t unused = UnusedId();
  Expected account{true, user.Uid(), user.Gid(), user.Name(), {}};
  {
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    ASSERT_GE(::getgrouplist(user.Name().c_str(), user.Gid(), groups.data(), &count), 0);
    groups.resize(static_cast<size_t>(count));
    std::sort(groups.begin(), groups.end());
    account.groups = groups;
  }
  if (extra) {
    ASSERT_NE(std::find(account.groups.begin(), account.groups.end(), extra->gr_gid), account.groups.end());
  }
  struct Case {
    const char* what;
    uid_t folder_uid;
    gid_t folder_gid;
    Expected expected;
  } cases[] = {
      // The account's primary group, not the folder's (here root's).
      {"an account", user.Uid(), 0, account},
      {"a uid without an account takes the folder's group alone", unused, unused, {true, unused, unused, "", {unused}}},
      {"root's own folder changes nothing", 0, 0, {false, 0, 0, "", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    ASSERT_EQ(::chown(folder.Path().c_str(), c.folder_uid, c.folder_gid), 0);
    EXPECT_EXIT(BecomeAndCheck(folder.Path(), c.expected, root_only), ::testing::ExitedWithCode(0), "");
  }
}

TEST(FolderOwnersIdentity, AFolderThatIsNotThereIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root looks at the folder's owner";
  }
  test::TempDir dir;
  EXPECT_THROW(TakeFolderOwnersIdentity(dir.Path() + "/missing"), IdentityRefused);
  EXPECT_EQ(::geteuid(), 0u);
}

}  // namespace
}  // namespace vornak
