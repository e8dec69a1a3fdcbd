#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A rewritten file keeps who may read and write it, but never becomes a setuid or
// setgid program, nor sticky: the new bytes are a recording or a text, not the program
// that may have stood there.
TEST(RewrittenFile, KeepsPermissionBitsWithoutSetuidSetgidOrSticky) {
  const struct {
    const char* what;
    mode_t old_mode;
    mode_t new_mode;
  } cases[] = {
      {"setuid", 04755, 0755},    {"setgid", 02755, 0755}, {"sticky", 01644, 0644},
      {"all three", 07777, 0777}, {"0644", 0644, 0644},    {"0600", 0600, 0600},
  };
  for (const bool copy : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (copy ? ", copied over" : ", written"));
      test::TempDir dir;
      const std::string path = dir.Write("snd0.wav", "old program");
      const std::string source = dir.Write("rec0.wav", "RIFF new recording");
      ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
      ASSERT_EQ(StatOf(path).st_mode & 07777, c.old_mode);
      if (copy)
        CopyFileAtomically(source, path);
      else
        WriteFileAtomically(path, "RIFF new recording");
      EXPECT_EQ(test::ReadAll(path), "RIFF new recording");
      EXPECT_EQ(StatOf(path).st_mode & 07777, c.new_mode);
    }
  }
}

// Root's rewrite keeps the file its owner's: a user who installs with sudo can still
// edit their own profile afterwards. A link's file gives the new file its owner and
// group, whose readers its mode names.
TEST(RewrittenFile, RunAsRootKeepsTheOldOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the old file another owner";
  for (const bool linked : {false, true})
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(std::string(copy ? "copied over" : "written") + (linked ? " a link to the file" : ""));
      test::TempDir dir;
      const std::string old = dir.Write(linked ? "elsewhere/qelta.ini" : "qelta.ini", "old");
      const std::string path = dir.Path() + "/qelta.ini";
      if (linked) fs::create_symlink(old, path);
      const std::string source = dir.Write("rec.wav", "new");
      ASSERT_EQ(::chown(old.c_str(), 12345, 12346), 0);
      ASSERT_EQ(::chmod(old.c_str(), 06640), 0);  // after the chown, which clears setuid
      if (copy)
        CopyFileAtomically(source, path);
      else
        WriteFileAtomically(path, "new");
      const struct stat info = StatOf(path);
      EXPECT_EQ(info.st_uid, 12345u);
      EXPECT_EQ(info.st_gid, 12346u);
      EXPECT_EQ(info.st_mode & 07777, 0640u);
      EXPECT_EQ(test::ReadAll(path), "new");
    }
}

// A link in place of the file is replaced by the file; what it pointed to is left as it
// was. The new file is no more readable than the file the link led to, without setuid,
// setgid or sticky, and keeps its owner's write bit so that it can be replaced again.
TEST(RewrittenFile, ALinkIsReplacedByAFileNoMoreReadableThanItsTarget) {
  const struct {
    mode_t target_mode;
    mode_t new_mode;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0755, 0755}, {04444, 0644}, {0400, 0600}};
  for (const bool copy : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.target_mode) + (copy ? ", copied over" : ", written"));
      test::TempDir dir;
      const std::string target = dir.Write("elsewhere/shared.wav", "shared bytes");
      ASSERT_EQ(::chmod(target.c_str(), c.target_mode), 0);
      const std::string link = dir.Path() + "/snd0.wav";
      fs::create_symlink(target, link);
      if (copy)
        CopyFileAtomically(dir.Write("rec0.wav", "RIFF new"), link);
      else
        WriteFileAtomically(link, "RIFF new");
      EXPECT_FALSE(fs::is_symlink(link));
      EXPECT_EQ(test::ReadAll(link), "RIFF new");
      EXPECT_EQ(test::ReadAll(target), "shared bytes");
      EXPECT_EQ(StatOf(target).st_mode & 07777, c.target_mode);
      EXPECT_EQ(StatOf(link).st_mode & 07777, c.new_mode);
    }
}

// A mode given with the copy (a restore's recorded one) is the new file's whatever stood
// there: a file of another mode, a link, or nothing.
TEST(RewrittenFile, AGivenModeIsTheNewFilesWhateverStoodThere) {
  const mode_t given[] = {0600, 0640, 0755, 0444};
  for (const mode_t mode : given)
    for (const char* there : {"a 0644 file", "a 0600 file", "a link to a 0600 file", "nothing"}) {
      SCOPED_TRACE(std::to_string(mode) + " over " + there);
      test::TempDir dir;
      const std::string path = dir.Path() + "/qelta.ini";
      const std::string what = there;
      if (what == "a link to a 0600 file") {
        const std::string target = dir.Write("elsewhere/qelta.ini", "old");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        fs::create_symlink(target, path);
      } else if (what != "nothing") {
        dir.Write("qelta.ini", "old");
        ASSERT_EQ(::chmod(path.c_str(), what == "a 0644 file" ? 0644 : 0600), 0);
      }
      CopyFileAtomically(dir.Write("stored", "recorded bytes"), path, static_cast<int>(mode));
      EXPECT_FALSE(fs::is_symlink(path));
      EXPECT_EQ(test::ReadAll(path), "recorded bytes");
      EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
    }
}

}  // namespace
}  // namespace vornak
