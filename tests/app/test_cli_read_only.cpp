#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "../platform/throwaway_user.h"
#include "demo_folders.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

// What only reads the simulator folder (an export, a dry run) needs no write access to
// it, shares the folder with other readers and still never reads during a change.
namespace vornak {
namespace {

namespace fs = std::filesystem;

std::string In(const std::string& sim) { return " --sim-folder '" + sim + "'"; }
std::string Car(int mod, int car) { return " --mod " + std::to_string(mod) + " --car " + std::to_string(car); }

// Runs as `user`, without root's powers: a user who may read the folder but not write it.
std::string As(const test::ThrowawayUser& user) {
  return "setpriv --reuid=" + std::to_string(user.Uid()) + " --regid=" + std::to_string(user.Gid()) +
         " --clear-groups ";
}

// Every car of a demo folder that root owns, exported and dry-run by a user who can only
// read it: the same archive as its owner's export, a dry run that plans as the owner's
// does, and the folder left exactly as it was (no lock file made in it).
class ReadOnlyDemoFolder : public testing::TestWithParam<test::DemoFolder> {};

TEST_P(ReadOnlyDemoFolder, EveryCarExportsAndDryRunsWithoutWriteAccess) {
  test::ThrowawayUser user;
  if (!user.Made()) GTEST_SKIP() << user.WhyNot();
  const test::DemoFolder folder = GetParam();
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  const std::string out = dir.Path() + "/out";
  // Root's, for both to write in: root reads nothing through another user's folder.
  fs::create_directory(out);
  fs::permissions(out, fs::perms::all);
  const auto before = test::WholeTree(sim);
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\")");
    const std::string on = Car(folder.mod, car) + In(sim);
    const std::string owners = out + "/owner.zip", users = out + "/user.zip";
    ASSERT_EQ(test::RunProgram("export" + on + " --out '" + owners + "'").status, 0);
    const test::ProgramRun exported = test::RunProgram("export" + on + " --out '" + users + "'", As(user));
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(ReadFileBytes(users) == ReadFileBytes(owners)) << "the reader's archive differs";
    const test::ProgramRun piped = test::RunProgram("export" + on + " --out -", As(user));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == ReadFileBytes(owners)) << "the archive on standard output differs";

    // The set it holds already: the dry run says the import would change nothing.
    const test::ProgramRun dry = test::RunProgram("import '" + users + "' --dry-run" + on, As(user));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("The import would change nothing"), std::string::npos) << dry.out;
    // An install's dry run plans, and says what it could not write, not that it cannot lock.
    const test::ProgramRun install = test::RunProgram("install --dry-run" + on, As(user));
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(install.err.find("lock"), std::string::npos) << install.err;
    EXPECT_NE(install.err.find("The install cannot write into the folder"), std::string::npos) << install.err;
  }
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, ReadOnlyDemoFolder, test::EveryDemoFolder(), test::DemoFolderName);

// Holds the lock file `lock` from another process, exclusive as a change holds it or
// shared as a reader does, until Release (or a minute at most); returns once it is held.
class LockHolder {
 public:
  LockHolder(const std::string& lock, bool shared) : m_lock(lock) {
    const std::string wait =
        "n=0; while [ ! -e \"" + m_stop.Path() + "/stop\" ] && [ $n -lt 1200 ]; do n=$((n+1)); sleep 0.05; done";
    const std::string command = "flock " + std::string(shared ? "-s" : "-x") + " '" + lock + "' sh -c '" + wait +
                                "' >/dev/null 2>&1 & n=0; while flock -n -x '" + lock +
                                "' true && [ $n -lt 400 ]; do n=$((n+1)); sleep 0.05; done";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (m_released) return;
    m_released = true;
    m_stop.Write("stop", "");
    EXPECT_EQ(std::system(("flock -x -w 30 '" + m_lock + "' true").c_str()), 0) << "the holder of " << m_lock;
  }

 private:
  std::string m_lock;
  test::TempDir m_stop;
  bool m_released = false;
};

// A lock held on the folder as a change holds it (exclusive) keeps every reader out,
// whether it can write there or not; one held as a reader holds it (shared) lets readers
// in and keeps a change out. A refused run writes nothing.
TEST(ReadingLock, ReadersShareTheFolderAndNoneReadsDuringAChange) {
  test::ThrowawayUser user;
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  const std::string out = dir.Path() + "/out";
  fs::create_directory(out);
  const std::string lock = sim + "/" + kLockName;
  const std::string zip = out + "/set.zip", held = out + "/held.zip";
  fs::permissions(out, fs::perms::all);  // root's, for both to write in
  ASSERT_EQ(test::RunProgram("export" + Car(0, 0) + " --out '" + held + "'" + In(sim)).status, 0);
  if (!user.Made()) std::cout << "(only as the folder's owner: " << user.WhyNot() << ")\n";
  const struct {
    const char* what;
    std::string args;
    bool writes = false;  // its plan needs write access, so only the owner's completes
  } readers[] = {
      {"export", "export --mod 0 --car 0 --out '" + zip + "'"},
      {"export to standard output", "export --mod 0 --car 0 --out -"},
      {"the import's dry run", "import '" + held + "' --mod 0 --car 0 --dry-run"},
      {"the install's dry run", "install --mod 0 --car 0 --dry-run", true},
  };
  const auto before = test::WholeTree(sim);
  const auto each = [&](const std::function<void(const std::string& who, bool as_user, const std::string& what,
                                                 const std::string& args, bool writes)>& run) {
    for (const bool as_user : {false, true}) {
      if (as_user && !user.Made()) continue;
      for (const auto& r : readers) {
        SCOPED_TRACE(std::string(r.what) + (as_user ? ", by a user who cannot write the folder" : ", by its owner"));
        run(as_user ? As(user) : std::string(), as_user, r.what, r.args + In(sim), r.writes);
      }
    }
  };

  // A change holds the folder: every reader waits, then says so.
  {
    LockHolder change(lock, false);
    each([&](const std::string& who, bool, const std::string&, const std::string& args, bool) {
      const test::ProgramRun refused = test::RunProgram(args, who);
      EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
      EXPECT_NE(refused.err.find("Another install or restore is running"), std::string::npos) << refused.err;
      EXPECT_FALSE(fs::exists(zip));
    });
  }

  // A reader holds it: the others read beside it, and a change is kept out.
  {
    LockHolder reader(lock, true);
    each([&](const std::string& who, bool as_user, const std::string&, const std::string& args, bool writes) {
      const test::ProgramRun shared = test::RunProgram(args, who);
      EXPECT_EQ(shared.err.find("is running"), std::string::npos) << shared.err;
      if (!(as_user && writes)) EXPECT_EQ(shared.status, 0) << shared.err;
      fs::remove(zip);
    });
    const test::ProgramRun install = test::RunProgram("install --mod 0 --car 0" + In(sim));
    EXPECT_EQ(install.status, 1) << install.out;
    EXPECT_NE(install.err.find("Another install or restore is running"), std::string::npos) << install.err;
  }
  fs::remove(lock);  // what the holders (not the tool) leave behind
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
}

}  // namespace
}  // namespace vornak
