// vornak propose: the Editor's band and level proposals for one car or every car, as
// tab-separated lines, checked against what a proposal promises.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "loader/car_engine.h"
#include "demo_folders.h"
#include "engine_synth.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

using Row = std::map<std::string, std::string>;

// The lines under the header, each by its column names; every line has every column.
std::vector<Row> Rows(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  std::vector<std::string> names;
  std::vector<Row> rows;
  auto split = [](const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream s(text);
    while (std::getline(s, field, '\t')) fields.push_back(field);
    if (!text.empty() && text.back() == '\t') fields.push_back("");
    return fields;
  };
  if (!std::getline(in, line)) return rows;
  names = split(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split(line);
    EXPECT_EQ(fields.size(), names.size()) << line;
    Row row;
    for (size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

// What each proposed band of a line promises: within the limit of its recording's speed.
void ExpectWithinLimit(const Row& row, double limit) {
  if (row.at("proposed_min_rpm") == "-") return;
  const double own = std::stod(row.at("engine_rpm"));
  EXPECT_GE(std::stod(row.at("proposed_min_rpm")), own * (1 - limit) - 1e-6);
  EXPECT_LE(std::stod(row.at("proposed_max_rpm")), own * (1 + limit) + 1e-6);
  EXPECT_LT(std::stod(row.at("proposed_min_rpm")), std::stod(row.at("proposed_max_rpm")));
}

TEST(CliProposeDemoFolders, EveryCarOfTheExactAndMixedCaseFoldersHasItsSevenSlotsProposed) {
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed case" : "exact");
    test::TempDir dir;
    const std::string sim = test::MakeDemo(dir.Path() + "/sim", mixed_case);
    // Each car's count as vornak check --cylinders leaves it, beside its sounds.
    for (int m = 0; m < kModCount; ++m)
      for (int c = 0; c < CarCount(m); ++c)
        if (FileExists(SpelledOnDisk(ProfilePath(sim, m, c))))
          WriteCylinderCount(SpelledOnDisk(ChassisSoundDir(sim, m, c)), 4);
    const test::ProgramRun run = test::RunInProcess({"propose", "--all", "--sim-folder", sim});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<Row> rows = Rows(run.out);
    // Every car that has a profile, seven slots each, in the catalog's order; a car whose
    // chassis folder is empty has none and no lines.
    std::vector<std::string> expected;
    for (int m = 0; m < kModCount; ++m)
      for (int c = 0; c < CarCount(m); ++c)
        if (FileExists(SpelledOnDisk(ProfilePath(sim, m, c))))
          for (int s = 0; s < kSlotCount; ++s)
            expected.push_back(std::to_string(m) + " " + std::to_string(c) + " " + std::to_string(s));
    std::vector<std::string> got;
    for (const Row& row : rows) got.push_back(row.at("mod") + " " + row.at("car") + " " + row.at("slot"));
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected.size(), 7u * 10);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.at("file"));
      EXPECT_TRUE(FileExists(row.at("file")));
      EXPECT_EQ(row.at("cylinders"), "4");
      ExpectWithinLimit(row, 0.30);
      if (row.at("proposed_volume") != "-") {
        EXPECT_GE(std::stoi(row.at("proposed_volume")), 0);
        EXPECT_LE(std::stoi(row.at("proposed_volume")), 100);
      }
    }
  }
}

// A car whose recordings hold engines of known speeds, its cylinder count remembered
// beside them: the bands proposed from the speeds found agree with those of the known
// speeds, and --limit is the user's.
TEST(CliPropose, ACarOfKnownSpeedsGetsTheBandsOfThoseSpeeds) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  const std::string folder = ChassisSoundDir(sim, 0, 0);
  const std::array<double, kSlotCount>& rpm = test::kKnownCarRpm;
  const SoundParamTable params = test::KnownCarGuessedGrid();
  std::array<std::string, kSlotCount> names;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    test::EngineSynth synth;
    synth.rpm = rpm[slot];
    synth.rate = 44100;
    synth.seed = static_cast<uint32_t>(slot + 7);
    const std::vector<float> x = synth.Samples();
    names[slot] = "engine" + std::to_string(slot) + ".wav";
    WriteFileAtomically(folder + names[slot],
                        wav::Recording(wav::Encoding::Pcm16, 1, 44100, std::vector<double>(x.begin(), x.end())));
  }
  WriteFileAtomically(ProfilePath(sim, 0, 0), FormatProfile(params, names));
  WriteCylinderCount(folder, 4);
  struct Case {
    const char* limit;
    double fraction;
    // Slot 0's band from 2500 rpm, and slot 2's from 7000 rpm up to 9000.
    int min0, max0, min2, max2;
  };
  for (const Case& c : {Case{"30", 0.3, 1750, 3250, 4900, 9000}, Case{"10", 0.1, -1, -1, 6300, 7700}}) {
    SCOPED_TRACE(c.limit);
    const test::ProgramRun run =
        test::RunInProcess({"propose", "--mod", "0", "--car", "0", "--limit", c.limit, "--sim-folder", sim});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> rows = Rows(run.out);
    ASSERT_EQ(rows.size(), 7u);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      SCOPED_TRACE(slot);
      const Row& row = rows[static_cast<size_t>(slot)];
      EXPECT_EQ(row.at("cylinders"), "4");
      EXPECT_NEAR(std::stod(row.at("engine_rpm")), rpm[slot], rpm[slot] * 0.005);
      ExpectWithinLimit(row, c.fraction);
    }
    auto near = [](const std::string& field, int expected) {
      if (expected < 0) return field == "-";
      return field != "-" && std::abs(std::stoi(field) - expected) <= expected * 0.006 + 1;
    };
    EXPECT_TRUE(near(rows[0].at("proposed_min_rpm"), c.min0)) << rows[0].at("proposed_min_rpm");
    EXPECT_TRUE(near(rows[0].at("proposed_max_rpm"), c.max0)) << rows[0].at("proposed_max_rpm");
    EXPECT_TRUE(near(rows[2].at("proposed_min_rpm"), c.min2)) << rows[2].at("proposed_min_rpm");
    EXPECT_TRUE(near(rows[2].at("proposed_max_rpm"), c.max2)) << rows[2].at("proposed_max_rpm");
    EXPECT_EQ(rows[5].at("proposed_min_rpm"), "-") << "type 1 has no band";
    EXPECT_NE(rows[5].at("notes").find("type 1"), std::string::npos);
  }
  // Without a remembered count, the speeds are firing frequencies only: no band.
  DeleteFile(folder + kCarEngineFileName);
  const test::ProgramRun unknown = test::RunInProcess({"propose", "--mod", "0", "--car", "0", "--sim-folder", sim});
  const std::vector<Row> rows = Rows(unknown.out);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].at("proposed_min_rpm"), "-");
  EXPECT_NE(rows[0].at("notes").find("cylinder count is not known"), std::string::npos) << rows[0].at("notes");
  EXPECT_NE(rows[0].at("proposed_volume"), "-") << "levels need no speed";
}

TEST(CliPropose, ACommandLineItDoesNotTakeIsAUsageErrorNamingTheOption) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "vornak propose: --mod and --car: name the car"},
      {{"--all", "--mod", "0", "--car", "0"}, "vornak propose: --all: names every car"},
      {{"--all", "--limit", "0"}, "vornak propose: --limit: "},
      {{"--all", "--limit", "95"}, "vornak propose: --limit: "},
      {{"--all", "--limit", "ten"}, "vornak propose: --limit: "},
      {{"--mod", "0", "--car", "0", "--cylinders", "17"}, "vornak propose: --cylinders: "},
      {{"--all", "--cylinders", "4"}, "vornak propose: --cylinders: is one car's"},
      {{"--mod", "9", "--car", "0"}, "vornak propose: --mod: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"propose", "--sim-folder", sim};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.says);
    const test::ProgramRun run = test::RunInProcess(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace vornak
