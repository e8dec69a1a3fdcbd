// Root goes through no folder and no link of another user: ForeignEntry names the first
// on a path, walked as the system walks it, and every read and change refuses the path.
// The other user is a uid that no account uses, so no account is made.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

uid_t UnusedUid() {
  for (uid_t id = 61234;; ++id)
    if (!::getpwuid(id)) return id;
}

TEST(ForeignEntry, NamesTheFirstFolderOrLinkOfAnotherUserOnThePath) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root looks at the owners on a path";
  }
  const uid_t other = UnusedUid();
  const auto give = [&](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), other, other), 0) << path; };
  const std::string theirs = "uid " + std::to_string(other);
  struct Case {
    const char* what;
    // Makes the folder's entries under `root`; the path to look at, relative to it.
    std::function<std::string(const test::TempDir&)> make;
    std::string named;  // the entry named, relative to the folder; "" : none
    const char* kind;   // " is a folder of " or " is a link of "
  } cases[] = {
      {"root's own path",
       [](const test::TempDir& d) {
         d.Write("a/b/file", "x");
         return std::string("a/b/file");
       },
       "", ""},
      {"a regular file of the user in root's folder",
       [&](const test::TempDir& d) {
         give(d.Write("a/file", "x"));
         return std::string("a/file");
       },
       "", ""},
      {"a folder of the user on the way",
       [&](const test::TempDir& d) {
         d.Write("a/b/file", "x");
         give(d.Path() + "/a");
         return std::string("a/b/file");
       },
       "a", " is a folder of "},
      {"the user's folder itself",
       [&](const test::TempDir& d) {
         d.Write("a/b/file", "x");
         give(d.Path() + "/a/b");
         return std::string("a/b/");
       },
       "a/b", " is a folder of "},
      {"a link of the user to root's file",
       [&](const test::TempDir& d) {
         d.Write("secret", "x");
         fs::create_symlink(d.Path() + "/secret", d.Path() + "/snd4.wav");
         give(d.Path() + "/snd4.wav");
         return std::string("snd4.wav");
       },
       "snd4.wav", " is a link of "},
      {"root's link into a folder of the user",
       [&](const test::TempDir& d) {
         d.Write("theirs/file", "x");
         give(d.Path() + "/theirs");
         fs::create_symlink("theirs", d.Path() + "/chassis");
         return std::string("chassis/file");
       },
       "theirs", " is a folder of "},
      {"back out of root's link by .. into a folder of the user",
       [&](const test::TempDir& d) {
         d.Write("theirs/file", "x");
         d.Write("deep/down/x", "x");
         give(d.Path() + "/theirs");
         fs::create_symlink(d.Path() + "/deep/down", d.Path() + "/short");
         return std::string("short/../../theirs/file");
       },
       "theirs", " is a folder of "},
      {"a missing tail in root's folder", [](const test::TempDir&) { return std::string("not/there/yet"); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.Path() + "/" + c.make(dir);
    const std::string foreign = ForeignEntry(path);
    if (c.named.empty()) {
      EXPECT_EQ(foreign, "");
      continue;
    }
    EXPECT_EQ(foreign.rfind(Quoted(dir.Path() + "/" + c.named) + c.kind + theirs + ", and Vornak, run as root,", 0), 0u)
        << foreign;
    // A read and a change refuse it, naming the same entry; a look says why.
    for (const auto& act :
         std::vector<std::function<void()>>{[&] { (void)ReadFileBytes(path); },
                                            [&] { WriteFileAtomically(path, "new"); }, [&] { DeleteFile(path); }}) {
      try {
        act();
        ADD_FAILURE() << "not refused";
      } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find(foreign), std::string::npos) << failure.what();
      }
    }
    EXPECT_EQ(WhyNotReadable(path), foreign);
    EXPECT_EQ(WhyNotReplaceable(path), foreign);
  }
}

}  // namespace
}  // namespace vornak
