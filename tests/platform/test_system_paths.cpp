#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/entry_stamps.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "test_system.h"

namespace vornak {
namespace {

// A name of each kind a user's folder holds: accents (a UTF-8 name through a narrow
// Windows call would come out as "mÃ¶d_Ã©tÃ©"), other scripts, and a path past the 260
// characters where Windows' plain calls stop.
TEST(SystemPaths, NonAsciiAndLongNamesRoundTripThroughEveryFileCall) {
  test::TempDir dir;
  std::string deep = dir.Path() + kSep + "m\xC3\xB6" "d_\xC3\xA9t\xC3\xA9";
  while (deep.size() < 300) deep += std::string(kSep) + "Stra\xC3\x9F" "e_\xD0\xB4\xD0\xB2\xD0\xB8\xD0\xB3\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C";
  test::MakeFolders(deep);
  const struct {
    const char* what;
    std::string folder;
    std::string name;
  } cases[] = {
      {"accented folder and name", dir.Path() + kSep + "m\xC3\xB6" "d_\xC3\xA9t\xC3\xA9", "m\xC3\xB6" "d_\xC3\xA9t\xC3\xA9.wav"},
      {"a path past 260 characters", deep, "snd0.wav"},
      {"a long path and a name in another script", deep, "\xE9\x9F\xB3.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.folder + kSep + c.name;
    const std::string copy = c.folder + kSep + "copy-" + c.name;
    WriteFileAtomically(path, "RIFF first");
    WriteFileAtomically(path, "RIFF second");
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(DirectoryExists(c.folder));
    EXPECT_EQ(ReadFileBytes(path), "RIFF second");
    EXPECT_EQ(OpenableFileSize(path), 11u);
    EXPECT_EQ(WhyNotReadable(path), "");
    EXPECT_EQ(WhyNotReplaceable(path), "");
    EXPECT_EQ(SpelledOnDisk(path), path);
    CopyFileAtomically(path, copy);
    EXPECT_EQ(ReadFileBytes(copy), "RIFF second");
    bool listed = false;
    for (const EntryStamp& stamp : StampsIn(c.folder)) listed = listed || (stamp.name == c.name && stamp.regular);
    EXPECT_TRUE(listed) << "the folder's listing gives the name as written";
    {
      FolderLock lock(c.folder, 0);
      EXPECT_TRUE(lock.Held());
    }
    EXPECT_FALSE(FileExists(c.folder + kSep + kLockName));
    DeleteFile(copy);
    DeleteFile(path);
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(NoFileThere(path));
  }
}

// The folder shared with the process a death test starts: the child runs the test from
// its start, so it finds the parent's folder through the environment.
constexpr const char* kSharedFolder = "VORNAK_TEST_SHARED_FOLDER";

bool WaitFor(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!FileExists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A second process holds the folder's lock: this one is kept out while it holds it and
// gets it once it has let go; each replace meanwhile leaves the old bytes or the new ones.
TEST(SystemPaths, TheLockAndTheAtomicReplaceHoldBetweenTwoProcesses) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* shared = std::getenv(kSharedFolder);
  const bool child = shared != nullptr && *shared != '\0';
  test::TempDir own;
  const std::string folder = child ? std::string(shared) : own.Path();
  std::optional<test::ScopedEnv> share;
  if (!child) share.emplace(kSharedFolder, folder);
  const std::string held = folder + kSep + "held", go = folder + kSep + "go";
  const std::string target = folder + kSep + "options.xml";
  const std::string old_bytes(1 << 16, 'o'), new_bytes(1 << 16, 'n');
  bool kept_out = false, torn = false, got_it = false;
  std::thread parent;
  if (!child) parent = std::thread([&] {
    if (!WaitFor(held, 60)) return;
    kept_out = !FolderLock(folder, 0).Held();
    // The child replaces the file over and over; every read sees one whole version.
    for (int i = 0; i < 200; ++i) {
      const std::string seen = ReadFileBytes(target);
      torn = torn || (seen != old_bytes && seen != new_bytes);
    }
    WriteFileAtomically(go, "go");
    got_it = FolderLock(folder, 30000).Held();
  });
  EXPECT_EXIT(
      {
        WriteFileAtomically(target, old_bytes);
        FolderLock lock(folder, 0);
        if (!lock.Held()) std::exit(2);
        WriteFileAtomically(held, "held");
        for (int i = 0; !FileExists(go); ++i) {
          if (i > 60000) std::exit(3);  // a minute: the parent never answered
          WriteFileAtomically(target, i % 2 ? old_bytes : new_bytes);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  if (parent.joinable()) parent.join();
  EXPECT_TRUE(kept_out) << "the lock the other process held kept this one out";
  EXPECT_FALSE(torn) << "a read saw a file half replaced";
  EXPECT_TRUE(got_it) << "the lock came free when the other process let go";
}

// The simulator holds its sound files open while it runs, and a virus scanner holds a new
// file for a moment. On Windows such a file cannot be replaced: the look before the first
// change names why, and the replace fails with the old bytes kept. Elsewhere nothing
// holds a file so.
TEST(SystemPaths, AFileAnotherProgramHoldsIsFoundBeforeTheFirstChange) {
  test::TempDir dir;
  const std::string path = dir.Write("snd0.wav", "RIFF old");
  const intptr_t held = test::HoldOpen(path);
  ASSERT_NE(held, -1);
  const std::string why = WhyNotReplaceable(path);
  if (test::HeldFilesCannotBeReplaced()) {
    EXPECT_NE(why.find("open in"), std::string::npos) << why;
    EXPECT_THROW(WriteFileAtomically(path, "RIFF new"), Failure);
    EXPECT_THROW(DeleteFile(path), Failure);
    EXPECT_EQ(ReadFileBytes(path), "RIFF old");
  } else {
    EXPECT_EQ(why, "");
  }
  // A scanner's short hold: let go while the replace still retries.
  std::thread scanner([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    test::CloseHeld(held);
  });
  if (!test::HeldFilesCannotBeReplaced()) scanner.join();
  WriteFileAtomically(path, "RIFF new");
  if (scanner.joinable()) scanner.join();
  EXPECT_EQ(ReadFileBytes(path), "RIFF new");
}

}  // namespace
}  // namespace vornak
