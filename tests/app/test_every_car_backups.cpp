#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_folders.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

using test::MakeDemo;

namespace fs = std::filesystem;

// `vornak ARGS... --mod M --car C --sim-folder SIM`, in this process.
test::ProgramRun Vornak(const std::vector<std::string>& args, int mod, int car, const std::string& sim) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--mod", std::to_string(mod), "--car", std::to_string(car), "--sim-folder", sim});
  return test::RunInProcess(all);
}

// The car's backups as `vornak backups` lists them: id -> its "first" column.
std::map<std::string, std::string> Backups(int mod, int car, const std::string& sim) {
  const test::ProgramRun listed = Vornak({"backups"}, mod, car, sim);
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::map<std::string, std::string> backups;
  std::istringstream lines(listed.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "id\ttime\tmod\tcar\tvariant\tfiles\tbytes_stored\tfirst");
  while (std::getline(lines, line)) backups[line.substr(0, line.find('\t'))] = line.substr(line.rfind('\t') + 1);
  return backups;
}

// The backup id an import names in "... are backup ID; ...".
std::string BackupIdOf(const std::string& out) {
  const std::string mark = "are backup ";
  const size_t at = out.find(mark);
  return at == std::string::npos ? "" : out.substr(at + mark.size(), out.find(';', at) - at - mark.size());
}

using Folder = test::DemoFolder;

class EveryCarBackups : public testing::TestWithParam<Folder> {};

// Over every car of the demo catalog, those whose chassis folder is empty included, on the
// exact and the mixed-case demo folder: installs of the same sounds, more than the 20 kept,
// write nothing and keep no backup; the car's first backup outlives any --keep-backups and
// goes only by name; and the backup an import prints as the way back outlives its own
// --install with --keep-backups 1. Restoring the import's, then the first, gives back the
// folder as it was.
TEST_P(EveryCarBackups, KeepTheFirstAndThePrintedWayBackAndNoneForAnInstallThatChangesNothing) {
  const Folder folder = GetParam();
  test::TempDir dir;
  const std::string sim = MakeDemo(dir.Path() + "/sim", folder.mixed_case);
  const std::string other = MakeDemo(dir.Path() + "/other", !folder.mixed_case);
  const int mod = folder.mod, from_mod = (mod + 1) % kModCount;
  for (int car = 0; car < CarCount(mod); ++car) {
    SCOPED_TRACE("car " + std::to_string(car) + " (chassis folder \"" + BuiltInCatalog().ChassisFolder[mod][car] +
                 "\")");
    // The car the demo folder has installed already gets a sound changed by hand first,
    // so that its install too changes a byte.
    const std::string snd0 = SpelledOnDisk(InstalledSoundDir(sim) + "snd0.wav");
    if (Vornak({"install", "--dry-run"}, mod, car, sim).out.find("No byte would change") != std::string::npos)
      WriteFileAtomically(snd0, "changed by hand before the first install");
    const auto before = test::WholeTree(sim, false);

    ASSERT_EQ(Vornak({"install"}, mod, car, sim).status, 0);
    auto backups = Backups(mod, car, sim);
    ASSERT_EQ(backups.size(), 1u);
    const std::string first = backups.begin()->first;
    EXPECT_EQ(backups.begin()->second, "yes");
    const auto installed = test::WholeTree(sim);  // the store included: nothing may change

    const test::ProgramRun dry = Vornak({"install", "--dry-run"}, mod, car, sim);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out.find("Back up first"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("No byte would change, so no backup would be kept and none pruned."), std::string::npos)
        << dry.out;
    for (int again = 0; again < 21; ++again) {
      const test::ProgramRun same = Vornak({"install"}, mod, car, sim);
      ASSERT_EQ(same.status, 0) << same.err;
      EXPECT_NE(same.out.find("nothing changed, no backup was kept"), std::string::npos) << same.out;
    }
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), installed), "");

    // Installs that change a byte, keeping one backup each: the first stays beside it.
    for (const char* edit : {"edited by hand", "edited again"}) {
      WriteFileAtomically(snd0, edit);
      ASSERT_EQ(Vornak({"install", "--keep-backups", "1"}, mod, car, sim).status, 0);
    }
    backups = Backups(mod, car, sim);
    EXPECT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[first], "yes");

    // Another car's sounds imported and taken back, so that their import again holds no
    // file's bytes for the first time; then imported and installed, keeping one backup: the
    // import's, printed as the way back, is kept too.
    const int from_car = car % CarCount(from_mod);
    const std::string zip = dir.Path() + "/car.zip";
    ASSERT_EQ(Vornak({"export", "--out", zip}, from_mod, from_car, other).status, 0);
    const test::ProgramRun tried = Vornak({"import", zip}, mod, car, sim);
    ASSERT_EQ(tried.status, 0) << tried.out << tried.err;
    ASSERT_EQ(Vornak({"restore", "--backup", BackupIdOf(tried.out)}, mod, car, sim).status, 0);
    const test::ProgramRun imported = Vornak({"import", zip, "--install", "--keep-backups", "1"}, mod, car, sim);
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    const std::string import_backup = BackupIdOf(imported.out);
    ASSERT_FALSE(import_backup.empty()) << imported.out;
    EXPECT_NE(imported.out.find("--backup " + import_backup + " brings back what was there"), std::string::npos)
        << imported.out;
    backups = Backups(mod, car, sim);
    ASSERT_EQ(backups.count(import_backup), 1u);
    EXPECT_EQ(backups[import_backup], "no");  // kept because it was printed, not as a first
    EXPECT_EQ(backups[first], "yes");

    ASSERT_EQ(Vornak({"restore", "--backup", import_backup}, mod, car, sim).status, 0);
    ASSERT_EQ(Vornak({"restore", "--backup", first}, mod, car, sim).status, 0);
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim, false), before), "");

    // By name, the first goes.
    const test::ProgramRun removed = test::RunInProcess({"backups", "--remove", first, "--sim-folder", sim});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(removed.out.find("Removed the backup " + first), std::string::npos) << removed.out;
    EXPECT_EQ(Backups(mod, car, sim).count(first), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoCatalog, EveryCarBackups, test::EveryDemoFolder(), test::DemoFolderName);

}  // namespace
}  // namespace vornak
