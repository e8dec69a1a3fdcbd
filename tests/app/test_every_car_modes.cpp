// Who may read a file: an install never widens it, and a restore brings back the mode its
// backup recorded with the bytes. Over every car of the demo catalog, on the exact and the
// mixed-case demo folder, with snd4.wav and the options file each a link to a file of a
// given mode, or a file whose mode is changed after the install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_folders.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "run_program.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using Folder = test::DemoFolder;

// Octal, as ls and a manifest show it.
std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return Octal(st.st_mode & 07777);
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct ModeCase {
  const char* what;
  bool linked;        // the two files are links to files of `mode`; else files of `mode`
  mode_t mode;        // what the install leaves and the restore brings back
  mode_t changed_to;  // set after the install, before the restore (0: left alone)
};

constexpr ModeCase kModeCases[] = {
    {"a link to a 0600 file", true, 0600, 0},
    {"a link to a 0640 file", true, 0640, 0},
    {"a link to a 0755 file", true, 0755, 0},
    {"a 0640 file whose mode is changed after the install", false, 0640, 0666},
};

class EveryCarModes : public testing::TestWithParam<Folder> {};

TEST_P(EveryCarModes, AnInstallKeepsWhoMayReadAndARestoreBringsBackTheRecordedMode) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  // Where the simulator finds them, in the folder's own spelling.
  const std::string files[] = {SpelledOnDisk(InstalledSoundDir(sim) + "snd4.wav"),
                               SpelledOnDisk(OptionsFilePath(sim, folder.mod))};
  // In this process: the same command line as the program's, without starting it 260 times.
  const auto run = [&](const std::string& command, int car) {
    return test::RunInProcess(
        {command, "--mod", std::to_string(folder.mod), "--car", std::to_string(car), "--sim-folder", sim});
  };
  // Each car takes a case for each of the two files, the next car the next case: every
  // car is installed and restored, and every four cars every case meets both files.
  constexpr int kCases = sizeof kModeCases / sizeof kModeCases[0];
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\")");
    const ModeCase* cases[2] = {&kModeCases[car % kCases], &kModeCases[(car + 1) % kCases]};
    std::string before[2];
    std::string targets[2];
    for (int i = 0; i < 2; ++i) {
      const ModeCase& c = *cases[i];
      SCOPED_TRACE(files[i] + ": " + c.what);
      ASSERT_TRUE(IsPlainFile(files[i]));
      before[i] = ReadFileBytes(files[i]);
      if (c.linked) {
        // The file moves elsewhere and a link takes its place, as a mod manager links its files.
        targets[i] = dir.Path() + "/kept/" + std::to_string(car) + "-" + fs::path(files[i]).filename().string();
        fs::create_directories(fs::path(targets[i]).parent_path());
        fs::rename(files[i], targets[i]);
        ASSERT_EQ(::chmod(targets[i].c_str(), c.mode), 0);
        fs::create_symlink(targets[i], files[i]);
      } else {
        ASSERT_EQ(::chmod(files[i].c_str(), c.mode), 0);
      }
    }
    const test::ProgramRun install = run("install", car);
    ASSERT_EQ(install.status, 0) << install.err;
    for (int i = 0; i < 2; ++i) {
      const ModeCase& c = *cases[i];
      SCOPED_TRACE(files[i] + ": " + c.what + ", installed");
      EXPECT_TRUE(IsPlainFile(files[i]));
      EXPECT_EQ(ModeOf(files[i]), Octal(c.mode));
      if (c.linked) {
        EXPECT_TRUE(ReadFileBytes(targets[i]) == before[i]) << "the link's target is left as it was";
        EXPECT_EQ(ModeOf(targets[i]), Octal(c.mode));
      }
      if (c.changed_to) {
        ASSERT_EQ(::chmod(files[i].c_str(), c.changed_to), 0);
      }
    }
    const test::ProgramRun restore = run("restore", car);
    ASSERT_EQ(restore.status, 0) << restore.err;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(files[i] + ": " + cases[i]->what + ", restored");
      EXPECT_TRUE(IsPlainFile(files[i]));
      EXPECT_TRUE(ReadFileBytes(files[i]) == before[i]) << "the bytes the backup recorded";
      EXPECT_EQ(ModeOf(files[i]), Octal(cases[i]->mode));
      ASSERT_EQ(::chmod(files[i].c_str(), 0644), 0);  // the next car starts from the demo's mode
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCarModes, test::EveryDemoFolder(), test::DemoFolderName);

}  // namespace
}  // namespace vornak
