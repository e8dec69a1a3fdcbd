// vornak check's engine speed, vornak tune and vornak loop, run as the real program: over
// every car of the demo folder, exact and mixed-case, one car at a time and with --all;
// on a car whose recordings hold engines of known speed; and the command lines they refuse.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/engine_speed.h"
#include "audio/recording_prep.h"
#include "backends/recording_file.h"
#include "demo_folders.h"
#include "engine_synth.h"
#include "loader/car_engine.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "run_program.h"
#include "tree.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Cuts at each `by` and keeps empty parts in the middle, but drops one after the last separator:
// "a\t\tb" gives three parts, "a\n" gives one, and "" gives none. Output that ends in a newline
// therefore makes no extra row, while a row whose last field is empty comes out one field short.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// The rows after the header, each split into its fields.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = Split(out, '\n');
  // Starts at 1 to pass over the header. Empty output makes no lines and so no rows, which is why
  // callers that index rows by slot assert the number of rows first.
  for (size_t i = 1; i < lines.size(); ++i) rows.push_back(Split(lines[i], '\t'));
  return rows;
}

// Starts with a space so that it can be appended straight to a subcommand. The single quotes keep
// a folder with spaces in its path one argument; a path that itself holds a single quote would
// break the command line.
std::string On(const std::string& sim, int mod, int car) {
  return " --mod " + std::to_string(mod) + " --car " + std::to_string(car) + " --sim-folder '" + sim + "'";
}

// Gives 0 for a file that cannot be opened, so a missing output shows up as a wrong rate in the
// caller's comparison. libsndfile wants the info zeroed before it opens a file for reading.
int FileRate(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file) sf_close(file);
  return file ? info.samplerate : 0;
}

class PrepareEveryCar : public testing::TestWithParam<test::DemoFolder> {};

// Each car: tune and loop write only NAME-tuned.wav and NAME-loop.wav beside the
// recordings and the remembered cylinder count, change no other byte, and every file they
// say they wrote is there, at the tuned rate or looping without a click, whole cycles long.
TEST_P(PrepareEveryCar, TunesAndLoopsBesideTheOriginalsOnEveryCarOfTheDemoFolder) {
  const test::DemoFolder folder = GetParam();
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\")");
    const bool has_profile = FileExists(SpelledOnDisk(ProfilePath(sim, folder.mod, car)));
    // Taken anew for each car, because the folder is shared by the whole loop: what earlier cars
    // had written counts as already there and must stay unchanged too.
    const auto before = test::WholeTree(sim);
    // Only tune is given the cylinder count. The loop and check runs after it name none, so tune
    // has to run first.
    const test::ProgramRun tune = test::RunProgram("tune --cylinders 4" + On(sim, folder.mod, car));
    const test::ProgramRun loop = test::RunProgram("loop" + On(sim, folder.mod, car));
    // Without a profile both commands must fail and leave the tree exactly as it was; there are no
    // rows to look at, so the car ends here.
    if (!has_profile) {
      EXPECT_EQ(tune.status, 1);
      EXPECT_EQ(loop.status, 1);
      EXPECT_NE(tune.err.find("does not exist"), std::string::npos) << tune.err;
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
      continue;
    }
    const std::vector<std::vector<std::string>> tuned = Rows(tune.out), looped = Rows(loop.out);
    // Asserted, not just expected, since the loop below indexes both tables by slot.
    ASSERT_EQ(tuned.size(), static_cast<size_t>(kSlotCount)) << tune.out << tune.err;
    ASSERT_EQ(looped.size(), static_cast<size_t>(kSlotCount)) << loop.out << loop.err;
    std::map<std::string, bool> written;  // relative path: whether a row says it was written
    const std::string chassis = SpelledOnDisk(ChassisSoundDir(sim, folder.mod, car));
    // Expected whatever the rows say, as the count is remembered even if no slot could be tuned.
    // Paths are made relative to the simulator folder, with forward slashes, to match the keys of
    // the tree snapshots.
    written[fs::path(chassis + kCarEngineFileName).lexically_relative(sim).generic_string()] = true;
    bool every_one = true;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const std::vector<std::string>& t = tuned[slot];
      const std::vector<std::string>& l = looped[slot];
      ASSERT_EQ(t.size(), 8u);
      ASSERT_EQ(l.size(), 8u);
      EXPECT_EQ(t[0], std::to_string(slot));
      // Three outcomes are allowed: "tuned" names a new file, "as slot " adds none and does not
      // count as a failure, and "not tuned: " gives a reason and makes tune's exit status 1.
      if (t[7] == "tuned") {
        EXPECT_EQ(FolderOf(t[2]), FolderOf(t[1]));
        // The new rate is the speed found, scaled by kRuleHz / kRuleRpm. A sample rate is a whole
        // number, hence the margin of 1 Hz; the next line then holds the printed rate to the
        // file's own, exactly.
        EXPECT_NEAR(FileRate(t[2]), std::stod(t[3]) * kRuleHz / kRuleRpm, 1.0);
        EXPECT_EQ(std::to_string(FileRate(t[2])), t[5]);
        written[fs::path(t[2]).lexically_relative(sim).generic_string()] = true;
      } else if (!t[7].starts_with("as slot ")) {
        EXPECT_TRUE(t[7].starts_with("not tuned: ")) << t[7];
        every_one = false;
      }
      if (l[7] == "looped") {
        EXPECT_EQ(FolderOf(l[2]), FolderOf(l[1]));
        // Judged from the file read back from disk, so the seam and the printed length are checked
        // against what was really written.
        const RecordingCheck check = CheckRecordingFile(l[2]);
        EXPECT_FALSE(check.SeamClicks()) << RecordingCheckSummary(check);
        EXPECT_EQ(FixedText(check.Seconds(), 3), l[3]);
        EXPECT_GE(std::stoi(l[4]), kMinLoopCycles);
        written[fs::path(l[2]).lexically_relative(sim).generic_string()] = true;
      } else if (!l[7].starts_with("as slot ")) {
        EXPECT_TRUE(l[7].starts_with("not looped: ")) << l[7];
      }
    }
    EXPECT_EQ(tune.status, every_one ? 0 : 1);
    // Nothing that was there has changed; what is new is what the rows name.
    const auto after = test::WholeTree(sim);
    // A file that has vanished is compared as "", so a deletion fails here just as a changed byte
    // does.
    for (const auto& [path, what] : before) EXPECT_EQ(after.count(path) ? after.at(path) : "", what) << path;
    for (const auto& [path, what] : after)
      if (!before.count(path)) {
        EXPECT_TRUE(written.count(path)) << "unexpected " << path;
      }
    // The other direction of the check above: no new file goes unnamed by the rows, and no named
    // file is absent.
    for (const auto& [path, yes] : written) EXPECT_TRUE(after.count(path)) << "missing " << path;

    // The count is remembered: check shows it, and the speed at it.
    const test::ProgramRun check = test::RunProgram("check" + On(sim, folder.mod, car));
    for (const std::vector<std::string>& row : Rows(check.out)) {
      ASSERT_EQ(row.size(), 20u);
      EXPECT_EQ(row[13], "4");
      // A "-" means no firing rate was found, and std::stod would throw on it. Otherwise the
      // printed speed must agree with the printed firing rate at four cylinders, within 1 rpm for
      // rounding.
      if (row[14] != "-") {
        EXPECT_NEAR(std::stod(row[15]), RpmAtFiringHz(std::stod(row[14]), 4), 1.0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DemoFolders, PrepareEveryCar, test::EveryDemoFolder(), test::DemoFolderName);

// check --all gives each car's own check, after its mod and car numbers, for every car
// with a profile, in vornak list's order; a car without one is not among them.
TEST(CliPrepareDemoFolders, CheckAllIsEachCarsCheckOnTheExactAndMixedCaseFolders) {
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed case" : "exact");
    test::TempDir dir;
    const std::string sim = test::MakeDemo(dir.Path() + "/sim", mixed_case);
    const test::ProgramRun all = test::RunProgram("check --all --sim-folder '" + sim + "'");
    const std::vector<std::string> lines = Split(all.out, '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("mod\tcar\tslot\tfile\t")) << lines[0];
    std::string expected;
    int status = 0, cars = 0, skipped = 0;
    // The order of these loops is part of the test: the expected text is built mod by mod, then
    // car by car, and compared with the --all output as one string.
    for (int mod = 0; mod < kModCount; ++mod)
      for (int car = 0; car < CarCount(mod); ++car) {
        if (!FileExists(SpelledOnDisk(ProfilePath(sim, mod, car)))) {
          ++skipped;
          continue;
        }
        ++cars;
        const test::ProgramRun one = test::RunProgram("check" + On(sim, mod, car));
        // The --all run must exit with the highest status of the single runs: if one car gives 3
        // and the others 0, it gives 3.
        status = std::max(status, one.status);
        const std::vector<std::string> rows = Split(one.out, '\n');
        for (size_t i = 1; i < rows.size(); ++i)
          expected += std::to_string(mod) + "\t" + std::to_string(car) + "\t" + rows[i] + "\n";
      }
    // Keeps the comparison from passing on an empty folder, where both sides would be "".
    EXPECT_GT(cars, 0);
    EXPECT_EQ(Rows(all.out).size(), static_cast<size_t>(kSlotCount * cars));
    EXPECT_EQ(all.out.substr(all.out.find('\n') + 1), expected);
    EXPECT_EQ(all.status, status) << all.err;
    EXPECT_EQ(all.err, "");  // no progress line off a terminal
  }
}

// A car built in the test: each slot's recording holds an engine of known speed.
TEST(CliPrepare, FindsTunesAndLoopsEnginesOfKnownSpeed) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  const ChassisSetting profile = ParseProfile(ReadFileBytes(ProfilePath(sim, 0, 0)));
  const double rpms[kSlotCount] = {1100, 2400, 3700, 5400, 6800, 8300, 11000};
  const int rates[kSlotCount] = {8000, 22050, 44100, 48000, 96000, 32000, 44100};
  // Keyed by path, not slot, because slots may name the same recording. The later slot then
  // overwrites both the file and this entry, so the expected speed stays that of the engine on
  // disk.
  std::map<std::string, int> slot_of;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    test::EngineSynth synth;
    synth.rpm = rpms[slot];
    synth.cylinders = 6;
    synth.rate = rates[slot];
    synth.noise_db = 15;
    synth.start_phase = 0.076;
    const std::vector<float> x = synth.Samples();
    const std::string path = SpelledOnDisk(ChassisSoundDir(sim, 0, 0) + profile.SoundFileNames[slot]);
    slot_of[path] = slot;
    WriteFileAtomically(path,
                        wav::Recording(wav::Encoding::Pcm16, 1, synth.rate, std::vector<double>(x.begin(), x.end())));
  }
  const test::ProgramRun check = test::RunProgram("check --cylinders 6" + On(sim, 0, 0));
  for (const std::vector<std::string>& row : Rows(check.out)) {
    ASSERT_EQ(row.size(), 20u);
    const int slot = slot_of.at(row[1]);
    SCOPED_TRACE("slot " + row[0]);
    EXPECT_EQ(row[13], "6");
    // Has to stop the test here, since std::stod on "-" would throw. The margin below is half a
    // percent: 5.5 rpm at 1100, 55 rpm at 11000.
    ASSERT_NE(row[15], "-") << row[17];
    EXPECT_NEAR(std::stod(row[15]), rpms[slot], rpms[slot] * 0.005);
  }
  // The count given to check must have been stored, because the tune and loop runs below do not
  // give it.
  EXPECT_EQ(ReadCylinderCount(SpelledOnDisk(ChassisSoundDir(sim, 0, 0))), 6);

  const test::ProgramRun tune = test::RunProgram("tune" + On(sim, 0, 0));
  EXPECT_EQ(tune.status, 0) << tune.out << tune.err;
  for (const std::vector<std::string>& row : Rows(tune.out)) {
    SCOPED_TRACE("slot " + row[0]);
    // Such a row stands for another slot's recording, which is checked at that slot's own row.
    if (row[7].starts_with("as slot")) continue;
    const int slot = slot_of.at(row[1]);
    EXPECT_EQ(row[7], "tuned");
    EXPECT_NEAR(std::stod(row[3]), rpms[slot], rpms[slot] * 0.005);
    EXPECT_EQ(row[4], std::to_string(rates[slot]));
    EXPECT_NEAR(std::stoi(row[5]), std::stod(row[3]) * kRuleHz / kRuleRpm, 1.0);
  }
  const test::ProgramRun loop = test::RunProgram("loop --fade-cycles 2" + On(sim, 0, 0));
  EXPECT_EQ(loop.status, 0) << loop.out << loop.err;
  for (const std::vector<std::string>& row : Rows(loop.out)) {
    SCOPED_TRACE("slot " + row[0]);
    if (row[7].starts_with("as slot")) continue;
    const int slot = slot_of.at(row[1]);
    EXPECT_EQ(row[7], "looped");
    // Its length in seconds is its cycles at the engine's true speed.
    const double cycle = 6 / FiringHzAtRpm(rpms[slot], 6);
    // One cycle holds a firing of each of the six cylinders: at 300 firings a second it lasts 6 /
    // 300 = 0.02 s, so ten cycles last 0.2 s. The true speed is used, not the one found, so an
    // error in the speed shows up as a wrong length.
    EXPECT_NEAR(std::stod(row[3]), std::stoi(row[4]) * cycle, 0.002);
    EXPECT_EQ(row[5], "2.00");
  }
}

TEST(CliPrepare, RefusesCommandLinesItCannotTake) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  const std::string folder = " --sim-folder '" + sim + "'";
  // Each case pairs a command line with a part of the message it must give. Several sit just past
  // a limit: 17 cylinders where 16 is the most, slot 7 where 6 is the last, a fade of 0 where it
  // must be more.
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"check" + folder, "--mod and --car: name the car"},
      {"check --all --mod 0" + folder, "--all: names every car of the folder; leave out --mod and --car"},
      {"tune --all --cylinders 4" + folder, "--cylinders: is one car's"},
      {"loop --cylinders 17" + On(sim, 0, 0), "--cylinders: must be 1 to 16"},
      {"tune --rpm 3000" + On(sim, 0, 0), "--rpm: is one recording's; name it with --slot S"},
      {"tune --slot 7" + On(sim, 0, 0), "--slot: must be 0 to 6"},
      {"loop --fade-cycles 0" + On(sim, 0, 0), "--fade-cycles: must be more than 0"},
  };
  const auto before = test::WholeTree(sim);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const test::ProgramRun run = test::RunProgram(c.args);
    // Status 2 marks a command line that was refused, apart from the 1 of a command that ran and
    // failed.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // One comparison after all the cases is enough: a change made by any of them would still show.
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
}

}  // namespace
}  // namespace vornak
