#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "../loader/install_fixture.h"
#include "loader/catalog.h"
#include "loader/loader_install.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// A demo simulator folder made by the project's generator.
std::string MakeDemo(const test::TempDir& dir, bool mixed_case = false) {
  const std::string sim = dir.Path() + "/sim";
  EXPECT_EQ(std::system(("'" VORNAK_MAKE_DEMO "' " + std::string(mixed_case ? "--mixed-case " : "") + "'" + sim +
                         "' >/dev/null")
                            .c_str()),
            0);
  return sim;
}

// Writes `bytes` at `path` (its folder exists); gives the path.
std::string WriteAt(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The entries of `folder` whose names start with `prefix`.
std::vector<std::string> Named(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

// A profile the reader refuses makes the install and its dry run refuse, on every car of
// the demo catalog and on the mixed-case folder, and the lock they took goes with them:
// a lock file left behind would stand in the simulator folder for good.
TEST(LeavesNothing, AProfileTheReaderRefusesLeavesNoLockOnEveryCar) {
  const struct {
    const char* what;
    // Puts the damaged profile at `path`; false when it cannot be arranged here.
    std::function<bool(const std::string& path)> damage;
  } cases[] = {
      {"damaged: cut short", [](const std::string& path) {
         WriteAt(path, "2,5000,20000,100,\"rec0.wav\"\r\n1,1000");
         return true;
       }},
      {"empty", [](const std::string& path) {
         WriteAt(path, "");
         return true;
       }},
      // A read the disk fails: opening works, every read returns EIO, for root as well.
      {"unreadable", [](const std::string& path) {
         std::error_code ec;
         fs::create_symlink("/proc/self/mem", path, ec);
         return !ec;
       }},
  };
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed-case demo folder" : "demo folder");
    test::TempDir dir;
    const std::string sim = MakeDemo(dir, mixed_case);
    const auto before = test::WholeTree(dir.Path());
    for (int mod = 0; mod < kModCount; ++mod)
      for (int car = 0; car < CarCount(mod); ++car) {
        const std::string profile = SpelledOnDisk(ProfilePath(sim, mod, car));
        const std::string kept = dir.Path() + "/kept-profile";
        fs::rename(profile, kept);
        for (const auto& c : cases) {
          if (!c.damage(profile)) continue;
          for (const char* mode : {" --dry-run", ""}) {
            SCOPED_TRACE("mod " + std::to_string(mod) + ", car " + std::to_string(car) + ", " + c.what + mode);
            const std::string args = "install --mod " + std::to_string(mod) + " --car " + std::to_string(car) + mode;
            // The program itself on one car of each mod; on the others its command line
            // in this process, which ends the same way and takes a fraction of the time.
            test::ProgramRun run;
            if (car == 0) {
              run = test::RunProgram(args + " --sim-folder '" + sim + "'");
            } else {
              std::vector<std::string> words = {"install", "--mod", std::to_string(mod), "--car", std::to_string(car),
                                                "--sim-folder", sim};
              if (*mode) words.push_back("--dry-run");
              run = test::RunInProcess(words);
            }
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_NE(run.err.find("qelta.ini"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(sim + "/" + kLockName)) << "the lock was left behind";
          }
          fs::remove(profile);
        }
        fs::rename(kept, profile);
      }
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(dir.Path()), before), "");
  }
}

// The Loader's install buttons end the program once the install completes; the lock is
// let go by then, as the window program ends at once, running no destructor.
TEST(LeavesNothing, TheLoadersInstallLetsGoOfTheLockBeforeTheProgramEnds) {
  struct LockWatchingHost : test::RecordingHost {
    std::string lock;
    bool lock_at_end = false;
    [[noreturn]] void EndProgram(int status) override {
      lock_at_end = fs::exists(lock);
      RecordingHost::EndProgram(status);
    }
  };
  for (void (*click)(Loader&) : {&SaveClick, &DeleteSaveClick}) {
    test::SimFolder sim;
    LockWatchingHost host;
    host.lock = sim.dir.Path() + "/" + kLockName;
    Loader loader(sim.dir.Path(), host);
    loader.FormLoad();
    ASSERT_TRUE(host.messages.empty());
    EXPECT_THROW(click(loader), test::ProgramEnded);
    EXPECT_TRUE(host.ended);
    EXPECT_FALSE(host.lock_at_end) << "the program ended with the lock file in the simulator folder";
    EXPECT_EQ(test::ReadAll(sim.Target(0)), sim.Recording(0));
  }
}

// What --out may name: a regular file, replaced, or a new name. Anything else (a device,
// a pipe, a link to a file or to nothing, a folder) is refused, pointing to --out -,
// before anything is rendered or exported, and is left as it was.
TEST(OutOption, OnlyARegularFileOrANewNameIsWritten) {
  test::TempDir dir;
  const std::string sim = MakeDemo(dir);
  const std::string out = dir.Path() + "/out";
  fs::create_directory(out);
  const std::string target = WriteAt(out + "/linked.bin", "the link's target");
  const struct {
    const char* what;
    std::function<bool(const std::string& path)> arrange;  // false: cannot be made here
    std::string reason;                                    // "" when the file is written
  } cases[] = {
      {"a device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "is a device"},
      {"a named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       "is a named pipe (FIFO)"},
      {"a link to a file",
       [&](const std::string& p) {
         fs::create_symlink(target, p);
         return true;
       },
       "is a link"},
      {"a link to nothing",
       [&](const std::string& p) {
         fs::create_symlink(out + "/nowhere", p);
         return true;
       },
       "is a link to nothing"},
      {"a folder", [](const std::string& p) { return fs::create_directory(p); }, "is a folder"},
      {"a read-only file",
       [](const std::string& p) {
         WriteAt(p, "kept");
         fs::permissions(p, fs::perms::owner_read);
         return true;
       },
       "is read-only"},
      {"a regular file",
       [](const std::string& p) {
         WriteAt(p, "an older output");
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
         return true;
       },
       ""},
      {"a new name", [](const std::string&) { return true; }, ""},
  };
  int n = 0;
  for (const std::string command : {"render --seconds 0.1", "export"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command + " --out " + c.what);
      const std::string path = out + "/" + std::to_string(++n);
      if (!c.arrange(path)) {
        std::cout << "(skipped here, cannot be made: " << c.what << ")\n";
        continue;
      }
      const auto before = test::WholeTree(out);
      const auto mode_before = fs::symlink_status(path).permissions();
      const test::ProgramRun run =
          test::RunProgram(command + " --mod 0 --car 0 --out '" + path + "' --sim-folder '" + sim + "'");
      if (c.reason.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_GT(fs::file_size(path), 100u);
        if (c.what == std::string("a regular file")) {
          EXPECT_EQ(fs::symlink_status(path).permissions(), mode_before) << "the file keeps who may read it";
        }
      } else {
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("--out: \"" + path + "\" " + c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("For standard output give --out -"), std::string::npos) << run.err;
        EXPECT_EQ(test::TreeDifferences(test::WholeTree(out), before), "");
      }
      EXPECT_EQ(Named(out, ".vornak-tmp"), std::vector<std::string>{});
    }
  }
  // The option pointed to is real for both: the same bytes as the file, the report on stderr.
  const test::ProgramRun piped = test::RunProgram("export --mod 0 --car 0 --out - --sim-folder '" + sim + "'");
  EXPECT_EQ(piped.status, 0) << piped.err;
  const std::string file = out + "/set.zip";
  ASSERT_EQ(test::RunProgram("export --mod 0 --car 0 --out '" + file + "' --sim-folder '" + sim + "'").status, 0);
  EXPECT_TRUE(piped.out == test::ReadAll(file)) << "the zip on standard output is the file's bytes";
  EXPECT_NE(piped.err.find("Exported the sounds of"), std::string::npos) << piped.err;
  EXPECT_NE(piped.err.find("to standard output"), std::string::npos) << piped.err;
}

// A render or export killed while it writes leaves its hidden temporary file; the next
// render or export into that folder removes it, whatever file it was for, and leaves
// one that is still being written. An install's clean-up under its lock leaves a live
// output in the simulator folder alone too.
TEST(LeavesNothing, WhatAKilledOutputLeftTheNextOneRemoves) {
  test::TempDir dir;
  const std::string sim = MakeDemo(dir);
  const std::string out = dir.Path() + "/out";
  fs::create_directory(out);
  const std::string on = " --mod 0 --car 0 --sim-folder '" + sim + "'";
  // A long render, killed once its temporary file is there.
  const std::string pid_file = dir.Path() + "/pid";
  ASSERT_EQ(std::system(("'" VORNAK_EXE "' render --seconds 3000 --out '" + out + "/long.wav'" + on +
                         " >/dev/null 2>&1 </dev/null & echo $! > '" + pid_file + "'")
                            .c_str()),
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Named(out, kOutputTempPrefix).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t pid = std::stoi(test::ReadAll(pid_file));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_EQ(Named(out, kOutputTempPrefix).size(), 1u) << "the render's temporary file, awaited for 20 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its lock goes with the process
  const std::string killed = out + "/" + Named(out, kOutputTempPrefix).at(0);
  EXPECT_TRUE(IsDeadOutputTemporary(killed));

  // One being written now: another run holds its lock.
  const std::string alive = WriteAt(out + "/" + kOutputTempPrefix + "51-other.zip", "PK");
  const std::string sim_alive = WriteAt(SpelledOnDisk(sim + "/sound") + "/" + kOutputTempPrefix +
                                                             "52-there.wav", "RIFF");
  const std::string sim_dead = WriteAt(SpelledOnDisk(sim + "/sound") + "/" + kOutputTempPrefix +
                                                            "53-gone.wav", "RIFF");
  const std::string hold = test::HoldingLocks({alive, sim_alive});
  const test::ProgramRun exported = test::RunProgram("export --out '" + out + "/set.zip'" + on, hold);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_FALSE(fs::exists(killed)) << "what the killed render left";
  EXPECT_TRUE(fs::exists(alive)) << "what another run is writing";
  EXPECT_EQ(Named(out, kOutputTempPrefix).size(), 1u);

  const test::ProgramRun installed = test::RunProgram("install" + on, hold);
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_TRUE(fs::exists(sim_alive)) << "an output still being written in the simulator folder";
  EXPECT_FALSE(fs::exists(sim_dead)) << "a dead output's file in the simulator folder";
}

// A render to standard output is made in a folder of its own in the temporary folder; the
// next one removes such a folder when a killed render left it, and leaves those of
// renders that are starting or still rendering.
TEST(LeavesNothing, AKilledRenderToStandardOutputLeavesNoFolderBehind) {
  test::TempDir dir;
  const std::string sim = MakeDemo(dir);
  const std::string tmp = dir.Path() + "/tmp";
  fs::create_directory(tmp);
  const std::string env = "export TMPDIR='" + tmp + "'; ";
  const std::string on = " --mod 0 --car 0 --sim-folder '" + sim + "'";
  const std::string pid_file = dir.Path() + "/pid";
  ASSERT_EQ(std::system((env + "'" VORNAK_EXE "' render --seconds 3000 --out -" + on +
                         " >/dev/null 2>&1 </dev/null & echo $! > '" + pid_file + "'")
                            .c_str()),
            0);
  std::string killed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto folders = Named(tmp, "vornak-render-");
    if (folders.size() == 1 && !Named(tmp + "/" + folders[0], kOutputTempPrefix).empty()) {
      killed = tmp + "/" + folders[0];
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(::kill(std::stoi(test::ReadAll(pid_file)), SIGKILL), 0);
  ASSERT_FALSE(killed.empty()) << "the render's folder and temporary file, awaited for 20 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its lock goes with the process

  fs::create_directory(tmp + "/vornak-render-starting");
  const std::string rendering = WriteAt((fs::create_directory(tmp + "/vornak-render-rendering"), tmp) +
                                            "/vornak-render-rendering/" + kOutputTempPrefix + "7-render.wav",
                                        "RIFF");
  const test::ProgramRun run =
      test::RunProgram("render --seconds 0.1 --out -" + on, env + test::HoldingLocks({rendering}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(killed)) << "the killed render's folder";
  EXPECT_TRUE(fs::exists(tmp + "/vornak-render-starting"));
  EXPECT_TRUE(fs::exists(rendering));
  EXPECT_EQ(Named(tmp, "vornak-render-").size(), 2u) << "the render's own folder is gone too";
}

}  // namespace
}  // namespace vornak
