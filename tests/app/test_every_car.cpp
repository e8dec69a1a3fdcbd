#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "demo_folders.h"
#include "editor/render.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// The simulator folder's entries, the backup store aside.
std::map<std::string, std::string> Tree(const std::string& root) { return test::WholeTree(root, false); }

std::string Diff(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& then) {
  return test::TreeDifferences(now, then);
}

using Folder = test::DemoFolder;

class EveryCar : public testing::TestWithParam<Folder> {};

// Every car of the demo catalog, those whose chassis folder is empty included, on the
// exact and on the mixed-case (Wine) demo folder: what the dry run promises the install
// does; the installed sounds are the recordings the profile names; the restore brings
// back every file as it was; the recordings pass the check and render, to a file and to
// standard output alike, with the same report, and without a recording no pass plays.
TEST_P(EveryCar, InstallsRestoresChecksAndRenders) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  const std::string& g = sim;
  const std::string on = " --mod " + std::to_string(folder.mod) + " --sim-folder '" + sim + "'";
  const auto run = [&](const std::string& command, int car) {
    return test::RunProgram(command + on + " --car " + std::to_string(car));
  };
  for (int car = 0; car < CarCount(folder.mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" +
                 BuiltInCatalog().ChassisFolder[folder.mod][car] + "\")");
    const auto before = Tree(sim);

    const test::ProgramRun dry = run("install --dry-run", car);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("The install would complete."), std::string::npos) << dry.out;
    EXPECT_EQ(Diff(Tree(sim), before), "");
    // The car the demo folder has installed already: its install changes no byte.
    const bool changes = dry.out.find("No byte would change") == std::string::npos;

    const test::ProgramRun install = run("install", car);
    ASSERT_EQ(install.status, 0) << install.err;
    EXPECT_EQ(install.out.find("no backup was kept") == std::string::npos, changes) << install.out;
    const ChassisSetting profile = ParseProfile(ReadFileBytes(ProfilePath(g, folder.mod, car)));
    for (int slot = 0; slot < kSlotCount; ++slot)
      EXPECT_EQ(ReadFileBytes(InstalledSoundDir(g) + "snd" + std::to_string(slot) + ".wav"),
                ReadFileBytes(ChassisSoundDir(g, folder.mod, car) + profile.SoundFileNames[slot]))
          << "sound " << slot;
    // Installed under the folder's own names: no second spelling beside one.
    EXPECT_EQ(Tree(sim).size(), before.size());

    const test::ProgramRun backups = run("backups", car);
    EXPECT_EQ(backups.status, 0) << backups.err;
    EXPECT_EQ(backups.out.find("\tSave Sounds\t9\t") != std::string::npos, changes) << backups.out;

    const test::ProgramRun check = run("check", car);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const std::string wav = dir.Path() + "/render.wav";
    const test::ProgramRun render = run("render --seconds 0.2 --out '" + wav + "'", car);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_GT(fs::file_size(wav), 44u);
    const test::ProgramRun piped = run("render --seconds 0.2 --out -", car);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == ReadFileBytes(wav)) << "the same WAV file on standard output";
    // Its report: on standard output, or on stderr beside a piped file, the same.
    const size_t report = render.out.find("\n  peak ") != std::string::npos ? render.out.find("\n  peak ")
                                                                            : render.out.find("\n  silent");
    ASSERT_NE(report, std::string::npos) << render.out;
    EXPECT_NE(piped.err.find(render.out.substr(report)), std::string::npos) << piped.err;

    // A recording that no pass of the sweep plays may go missing, as in the preview.
    std::array<std::string, kSlotCount> recordings;
    for (int slot = 0; slot < kSlotCount; ++slot)
      recordings[slot] = SpelledOnDisk(ChassisSoundDir(g, folder.mod, car) + profile.SoundFileNames[slot]);
    RenderRequest sweep = SliderSweepRequest(profile.SoundParams, recordings, BuiltInCrossfadeTable(), wav);
    sweep.seconds = 0.2;
    const std::array<bool, kSlotCount> heard = SlotsHeard(sweep);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (heard[slot] || !fs::is_regular_file(recordings[slot])) continue;
      fs::rename(recordings[slot], recordings[slot] + ".away");
      const test::ProgramRun without = run("render --seconds 0.2 --out '" + wav + "'", car);
      fs::rename(recordings[slot] + ".away", recordings[slot]);
      EXPECT_EQ(without.status, 0) << without.err;
      EXPECT_NE(without.out.find("\n  sound slot " + std::to_string(slot) + " left out: no pass plays it"),
                std::string::npos)
          << without.out;
      break;
    }

    const test::ProgramRun restore = run("restore", car);
    EXPECT_EQ(restore.status, changes ? 0 : 1) << restore.err;
    if (changes) {
      EXPECT_NE(restore.out.find(": 9 files"), std::string::npos) << restore.out;
    } else {
      EXPECT_NE(restore.err.find("There is no backup of"), std::string::npos) << restore.err;
    }
    EXPECT_EQ(Diff(Tree(sim), before), "");
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCar, test::EveryDemoFolder(), test::DemoFolderName);

}  // namespace
}  // namespace vornak
