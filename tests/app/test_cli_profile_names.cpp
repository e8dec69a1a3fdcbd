// A profile naming a recording whose name the profile cannot hold (a double quote: the
// writer escapes nothing, so the name would read back as another) is refused by the
// install and its dry run before any change, on every car of the demo catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "demo_folders.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "temp_dir.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using Folder = test::DemoFolder;

class ProfileNames : public testing::TestWithParam<Folder> {};

TEST_P(ProfileNames, AQuoteInARecordingsNameIsRefusedBeforeAnyChange) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  // Names an unquoted profile item reads as they are; each car gets one, in one slot.
  const std::string names[] = {"my\"snd.wav", "ends in a quote.wav\"", "a \"quoted\" word.wav"};
  std::map<std::string, std::string> original;  // profile path -> the demo's bytes
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    const int slot = car % kSlotCount;
    const std::string& name = names[car % std::size(names)];
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\"), slot " + std::to_string(slot) + ", " + name);
    const std::string profile_path = SpelledOnDisk(ProfilePath(sim, folder.mod, car));
    // Cars that share a chassis folder share its profile: each starts from the demo's.
    const std::string& demo = original.emplace(profile_path, ReadFileBytes(profile_path)).first->second;
    ChassisSetting profile = ParseProfile(demo);
    const std::string recording = SpelledOnDisk(ChassisSoundDir(sim, folder.mod, car) + profile.SoundFileNames[slot]);
    // The file is there: only its name stands in the way.
    fs::copy_file(recording, fs::path(recording).parent_path() / name, fs::copy_options::overwrite_existing);
    profile.SoundFileNames[slot] = "PLACEHOLDER";
    std::string text = FormatProfile(profile);
    text.replace(text.find("\"PLACEHOLDER\""), 13, name);
    { std::ofstream(profile_path, std::ios::binary | std::ios::trunc) << text; }
    ASSERT_EQ(ParseProfile(text).SoundFileNames[slot], name);
    const auto before = test::WholeTree(sim);
    for (const char* extra : {"--dry-run", ""}) {
      SCOPED_TRACE(*extra ? "dry run" : "install");
      std::vector<std::string> args = {"install", "--sim-folder",     sim, "--mod", std::to_string(folder.mod),
                                       "--car",   std::to_string(car)};
      if (*extra) args.push_back(extra);
      const test::ProgramRun run = test::RunInProcess(args);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_NE(run.err.find("Sound " + std::to_string(slot) + " names the recording \"" + name + "\""),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("cannot hold: a double quote"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("Nothing was installed."), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("would complete"), std::string::npos) << run.out;
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, ProfileNames, test::EveryDemoFolder(), test::DemoFolderName);

}  // namespace
}  // namespace vornak
