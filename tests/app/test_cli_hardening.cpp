#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "../loader/install_fixture.h"
#include "loader/options_lines.h"
#include "platform/file_system.h"
#include "run_program.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNAK_CLANG_ASAN 1
#endif
#endif
#ifndef VORNAK_CLANG_ASAN
#define VORNAK_CLANG_ASAN 0
#endif

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using Outcome = test::ProgramRun;

// Runs the real program on the fixture's folder; `prefix` runs first in the same shell.
Outcome Vornak(const test::SimFolder& sim, const std::string& args, const std::string& prefix = "") {
  return test::RunProgram("install " + args + " --sim-folder '" + sim.dir.Path() + "'", prefix);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The fixture's first `entries` entries and its closing line.
std::string FixtureWith(int entries) {
  const auto lines = SplitLines(test::FixtureOptionsText());
  std::string text;
  for (int i = 0; i < 2 + 4 * entries; ++i) text += lines[i] + "\r\n";
  return text + lines.back() + "\r\n";
}

TEST(CliSummary, SaysHowManyOfTheEntriesWerePatched) {
  const struct {
    const char* what;
    std::string options;
    std::string count;  // and what the line says after it: a file with no entry is left alone
  } cases[] = {
      {"all 39", test::FixtureOptionsText(), ""},
      {"the first five", FixtureWith(5), ""},
      {"no entry at all", "<options name=\"Engine Sound\">\r\n</options>\r\n",
       "(no entry keys found) (held these bytes already: left alone)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    sim.dir.Write(sim.Options(), c.options);
    // The summary counts what its dry run counted: the entries that change and those that hold their values.
    const Outcome dry = Vornak(sim, "--mod 0 --car 0 --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.err;
    std::string count = c.count;
    std::smatch said;
    if (count.empty()) {
      ASSERT_TRUE(std::regex_search(dry.out, said,
                                    std::regex("  ([0-9]+) entr(y changes|ies change)(, ([0-9]+) already hold)?")))
          << dry.out;
      const int held = said[4].matched ? std::stoi(said[4].str()) : 0;
      count =
          "(" + said[1].str() + (said[1].str() == "1" ? " entry changed" : " entries changed") +
          (held == 0 ? ""
                     : ", " + said[4].str() + (held == 1 ? " already held its value" : " already held their values")) +
          ")";
    }
    const Outcome run = Vornak(sim, "--mod 0 --car 0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  options file patched   " + sim.Options() + " " + count + "\n"), std::string::npos)
        << run.out << dry.out;
  }
}

std::string Utf16Le(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (const char c : text) wide += std::string{c, '\0'};
  return wide;
}

// Refusals that need no change to find: the dry run and the install both exit 1 with
// the reason, and no file changes.
TEST(CliPreflight, DryRunAndInstallRefuseWithNothingChanged) {
  const struct {
    const char* what;
    std::function<void(test::SimFolder&)> arrange;
    std::string reason;
  } cases[] = {
      {"UTF-16 options file, little-endian",
       [](test::SimFolder& s) { s.dir.Write(s.Options(), Utf16Le(test::FixtureOptionsText())); },
       "is UTF-16 text (it starts with a UTF-16 byte order mark)"},
      {"UTF-16 options file, big-endian",
       [](test::SimFolder& s) { s.dir.Write(s.Options(), "\xFE\xFF" + std::string("\0<\0o", 4)); }, "is UTF-16 text"},
      {"a folder in place of an installed sound",
       [](test::SimFolder& s) {
         fs::remove(s.Target(4));
         fs::create_directory(s.Target(4));
       },
       "snd4.wav\" is a folder, so the install cannot replace it."},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"--dry-run", ""}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      test::SimFolder sim;
      c.arrange(sim);
      const auto before = sim.Snapshot();
      const Outcome run = Vornak(sim, std::string("--mod 0 --car 0 ") + mode);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("Nothing was installed."), std::string::npos) << run.err;
      EXPECT_EQ(sim.Snapshot(), before);
    }
  }
}

// A free-space shortage is found before the first copy; the recording is sparse, so the
// test itself needs no room.
TEST(CliPreflight, TooLittleFreeSpaceIsRefusedBeforeTheFirstCopy) {
  test::SimFolder sim;
  struct statvfs space {};
  ASSERT_EQ(::statvfs(sim.dir.Path().c_str(), &space), 0);
  std::error_code ec;
  // Well beyond the free space, which others may change meanwhile.
  fs::resize_file(sim.Source(6), static_cast<uintmax_t>(space.f_bavail) * space.f_frsize * 4 + (1u << 30), ec);
  if (ec) GTEST_SKIP() << "this file system holds no sparse file that large";
  for (const char* mode : {"--dry-run", ""}) {
    SCOPED_TRACE(mode);
    const Outcome run = Vornak(sim, std::string("--mod 0 --car 0 ") + mode);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The install needs "), std::string::npos) << run.err;
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(ReadAll(sim.Target(i)), sim.OldSound(i)) << i;
  }
}

TEST(CliInstall, ALinkInPlaceOfAnInstalledSoundIsReplacedAndTheDryRunSaysSo) {
  test::SimFolder sim;
  const std::string shared = sim.dir.Write("elsewhere/shared.wav", "shared sound");
  fs::permissions(shared, fs::perms::owner_read);
  fs::remove(sim.Target(0));
  fs::create_symlink(shared, sim.Target(0));
  const Outcome dry = Vornak(sim, "--mod 0 --car 0 --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("-> " + sim.Target(0) + "   (a link: it is replaced by the file, its target is left alone)\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(Count(dry.out, "(a link:"), 1u) << dry.out;
  const Outcome run = Vornak(sim, "--mod 0 --car 0");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(sim.Target(0)));
  EXPECT_EQ(ReadAll(sim.Target(0)), sim.Recording(0));
  EXPECT_EQ(ReadAll(shared), "shared sound");
}

// The start-up reads the options file three times, as the Loader window does; a
// terminal gets its warning once.
TEST(CliInstall, AMessageTheStartUpShowsThreeTimesIsPrintedOnce) {
  test::SimFolder sim;
  fs::remove(sim.Options());
  const Outcome run = Vornak(sim, "--mod 0 --car 0");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Count(run.err, kOptionsMissingMessage), 1u) << run.err;
}

// Names from a profile reach the terminal with their control bytes escaped, so a
// profile cannot move the cursor, ring the bell or cut a line short.
TEST(CliInstall, UnprintableBytesOfNamesAreEscapedInEverythingPrinted) {
  const std::string names[] = {"rec\x1b[2J0.wav", "rec\a1.wav",
                               "rec\x7f"
                               "2.wav",
                               "r\xc3\xa9"
                               "c3.wav"};
  test::SimFolder sim;
  std::array<std::string, kSlotCount> in_profile;
  for (int i = 0; i < kSlotCount; ++i) in_profile[i] = i < 4 ? names[i] : "rec" + std::to_string(i) + ".wav";
  for (int i = 0; i < 4; ++i) sim.dir.Write(ChassisSoundDir(sim.paths, 0, 0) + names[i], "RIFF " + names[i]);
  sim.dir.Write(sim.Profile(), FormatProfile(test::kFixtureParams, in_profile));
  const auto raw_controls = [](const std::string& text) {
    for (const char c : text)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
    return false;
  };

  const Outcome dry = Vornak(sim, "--mod 0 --car 0 --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_FALSE(raw_controls(dry.out)) << dry.out;
  EXPECT_NE(dry.out.find("rec\\x1b[2J0.wav"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("rec\\x071.wav"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("rec\\x7f2.wav"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("r\xc3\xa9"
                         "c3.wav"),
            std::string::npos)
      << dry.out;  // printable UTF-8 stays

  // A NUL ends the name for the system: refused, and printed escaped.
  in_profile[5] = std::string("rec5.wav\0.txt", 13);
  sim.dir.Write(sim.Profile(), FormatProfile(test::kFixtureParams, in_profile));
  const Outcome refused = Vornak(sim, "--mod 0 --car 0");
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(raw_controls(refused.err)) << refused.err;
  EXPECT_NE(refused.err.find("Sound 5 names the recording \"rec5.wav\\x00.txt\""), std::string::npos) << refused.err;
}

// While another install holds the simulator folder, the command line waits a moment,
// then says so and changes nothing.
TEST(CliInstall, ASecondInstallSaysAnotherIsRunningAndChangesNothing) {
  test::SimFolder sim;
  FolderLock other(sim.dir.Path(), 0);
  ASSERT_TRUE(other.Held());
  const auto before = sim.Snapshot();
  const Outcome run = Vornak(sim, "--mod 0 --car 0 --delete-exe");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Another install or restore is running in the simulator folder"), std::string::npos)
      << run.err;
  EXPECT_EQ(sim.Snapshot(), before);
}

// However little memory there is, the program ends with a status and a message, never
// with an abort, and a failed install has changed nothing.
TEST(CliInstall, RunningOutOfMemoryIsAMessageNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || VORNAK_CLANG_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  // A large options file: its reads and its patch need several times its size.
  const std::string padding = "<!-- " + std::string(1000, 'x') + " -->\r\n";
  std::string big = test::FixtureOptionsText();
  const size_t at = big.find("  <patch");
  std::string lines;
  while (lines.size() < (24u << 20)) lines += padding;
  big.insert(at, lines);
  const size_t size_kb = big.size() >> 10;

  // The smallest address space (in kB) in which the program starts at all.
  test::SimFolder probe;
  size_t low = 16 << 10, high = 4 << 20;
  while (high - low > 2048) {
    const size_t mid = (low + high) / 2;
    (Vornak(probe, "--mod 0 --car 0 --dry-run", "ulimit -v " + std::to_string(mid) + "; ").status == 0 ? high : low) =
        mid;
  }
  int refused = 0, completed = 0;
  for (size_t extra = 0; extra <= 6 * size_kb; extra += size_kb / 2) {
    const std::string limit = std::to_string(high + extra);
    SCOPED_TRACE("ulimit -v " + limit);
    test::SimFolder sim;
    sim.dir.Write(sim.Options(), big);
    const auto before = sim.Snapshot();
    const Outcome run = Vornak(sim, "--mod 0 --car 0", "ulimit -v " + limit + "; ");
    EXPECT_EQ(run.signal, 0) << run.err;
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    if (run.status == 1) {
      ++refused;
      EXPECT_NE(run.err.find("not enough memory"), std::string::npos) << run.err;
      EXPECT_EQ(sim.Snapshot(), before);
    } else {
      ++completed;
      EXPECT_EQ(ReadAll(sim.Target(6)), sim.Recording(6));
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(completed, 0);
}

// The backup streams what it saves: a large mod executable that the install deletes
// needs no memory of its size, so where the dry run completes the install does too.
TEST(CliInstall, TheBackupOfALargeFileNeedsNoMemoryOfItsSize) {
#if defined(__SANITIZE_ADDRESS__) || VORNAK_CLANG_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  test::SimFolder sim;
  const std::string exe(96u << 20, 'M');
  sim.dir.Write(sim.Executable(), exe);
  size_t low = 16 << 10, high = 4 << 20;
  while (high - low > 2048) {
    const size_t mid = (low + high) / 2;
    (Vornak(sim, "--mod 0 --car 0 --delete-exe --dry-run", "ulimit -v " + std::to_string(mid) + "; ").status == 0
         ? high
         : low) = mid;
  }
  // A little above what the dry run needs, far below the executable's size.
  const Outcome run = Vornak(sim, "--mod 0 --car 0 --delete-exe", "ulimit -v " + std::to_string(high + 8192) + "; ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(sim.Executable()));
  const Outcome restore = test::RunProgram("restore --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'",
                                           "ulimit -v " + std::to_string(high + 8192) + "; ");
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(fs::file_size(sim.Executable()), exe.size());
}

}  // namespace
}  // namespace vornak
