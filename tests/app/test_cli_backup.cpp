/*
 * Runs the built program on a fixture folder and checks that backups can be made, listed and
 * restored from the command line. Each test drives it through the shell, then compares exit
 * status, output and a snapshot of the folder's files with what the step should have left. The
 * steps build on one another: each install adds a backup that later listings count and later
 * restores use, so their order matters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "../loader/install_fixture.h"
#include "loader/backup_store.h"
#include "run_program.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using Outcome = test::ProgramRun;

// The real program on the fixture's folder: `vornak <subcommand> <args> --sim-folder DIR`.
Outcome Vornak(const test::SimFolder& sim, const std::string& subcommand, const std::string& args) {
  // `args` reaches the shell unquoted, so one string can carry several options; only the folder is
  // quoted.
  return test::RunProgram(subcommand + " " + args + " --sim-folder '" + sim.dir.Path() + "'");
}

// The contents of the files an install or restore may touch, by path. A missing file gets the text
// "(absent)", so a deletion or a new file shows up as a difference just as changed bytes do. The
// backup folder is not included.
std::map<std::string, std::string> State(const test::SimFolder& sim) {
  std::map<std::string, std::string> state;
  std::vector<std::string> paths = {sim.Profile(), sim.Options(), sim.Executable()};
  for (int i = 0; i < kSlotCount; ++i) paths.push_back(sim.Target(i));
  for (const auto& path : paths) state[path] = fs::exists(path) ? ReadAll(path) : "(absent)";
  return state;
}

// Row 0 is the header when the text is a listing. Cells are taken as printed, without undoing
// escapes, and an empty cell at the end of a line is dropped.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// install, install --delete-exe, then restore by default and by id, with the listing
// and the dry runs in between telling the truth about each.
TEST(CliBackup, InstallsRestoresAndListsThroughTheCommandLine) {
  test::SimFolder sim;
  const auto original = State(sim);

  const Outcome dry = Vornak(sim, "install", "--mod 0 --car 0 --delete-exe --dry-run");
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("Back up first, into " + sim.dir.Path() + "/" + kBackupFolderName), std::string::npos)
      << dry.out;
  for (const char* file : {"sound/snd0.wav", "sound/snd6.wav", "qelta.ini", "ostara67.exe"})
    EXPECT_NE(dry.out.find(file), std::string::npos) << file << "\n" << dry.out;
  // The plan has to name the backup before the deletion it protects against.
  EXPECT_LT(dry.out.find("Back up first"), dry.out.find("Delete the mod executable")) << dry.out;
  EXPECT_FALSE(fs::exists(sim.dir.Path() + "/" + kBackupFolderName));

  ASSERT_EQ(Vornak(sim, "install", "--mod 0 --car 0").status, 0);
  const auto installed = State(sim);
  // New source bytes make the second install differ from the first in its sounds too; otherwise
  // restoring it would prove little beyond the executable's return.
  for (int i = 0; i < kSlotCount; ++i) sim.dir.Write(sim.Source(i), "RIFF second take " + std::to_string(i));
  ASSERT_EQ(Vornak(sim, "install", "--mod 0 --car 0 --delete-exe").status, 0);
  const auto installed_again = State(sim);
  ASSERT_FALSE(fs::exists(sim.Executable()));

  const Outcome listed = Vornak(sim, "backups", "--mod 0 --car 0");
  ASSERT_EQ(listed.status, 0) << listed.err;
  auto rows = Rows(listed.out);
  // The header and one row for each of the two installs.
  ASSERT_EQ(rows.size(), 3u) << listed.out;
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"id", "time", "mod", "car", "variant", "files", "bytes_stored", "first"}));
  EXPECT_EQ(rows[1][4], kVariantSaveSoundsDeleteExe);  // newest first
  // One more than the 9 of the plain install below: the executable is saved as well, because this
  // install deletes it.
  EXPECT_EQ(rows[1][5], "10");
  EXPECT_EQ(rows[1][7], "yes");  // the first to hold the executable's bytes
  EXPECT_EQ(rows[2][4], kVariantSaveSounds);
  EXPECT_EQ(rows[2][5], "9");
  EXPECT_EQ(rows[2][7], "yes");
  EXPECT_TRUE(std::regex_match(rows[2][1], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << rows[2][1];
  EXPECT_GT(std::stoull(rows[2][6]), 0u);
  // The older backup, taken before anything was installed, so its id leads back to `original`.
  const std::string first_id = rows[2][0];

  const Outcome would = Vornak(sim, "restore", "--mod 0 --car 0 --dry-run");
  ASSERT_EQ(would.status, 0) << would.err;
  EXPECT_NE(would.out.find("restored\tsound/snd0.wav"), std::string::npos) << would.out;
  EXPECT_NE(would.out.find("restored\tostara67.exe"), std::string::npos) << would.out;
  EXPECT_NE(would.out.find("unchanged\tMods/"), std::string::npos) << would.out;
  // The dry run reported files as restored, yet none of them may have changed.
  EXPECT_EQ(State(sim), installed_again);

  const Outcome restored = Vornak(sim, "restore", "--mod 0 --car 0");
  ASSERT_EQ(restored.status, 0) << restored.err;
  // With no id the newest backup is used. It was taken just before the second install, so this
  // undoes that install alone and brings the executable back.
  EXPECT_EQ(State(sim), installed);

  ASSERT_EQ(Vornak(sim, "restore", "--mod 0 --car 0 --backup " + first_id).status, 0);
  EXPECT_EQ(State(sim), original);
  rows = Rows(Vornak(sim, "backups", "").out);
  // The header, two installs and two restores: a restore makes a backup of its own first, and
  // these two are the newest rows.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][4], kVariantRestore);
  EXPECT_EQ(rows[2][4], kVariantRestore);
}

// What the restore refuses, with nothing changed and the reason on stderr.
TEST(CliBackup, RestoreRefusals) {
  test::SimFolder sim;
  const Outcome none = Vornak(sim, "restore", "--mod 0 --car 0");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("There is no backup of mod 0, car 0"), std::string::npos) << none.err;

  ASSERT_EQ(Vornak(sim, "install", "--mod 0 --car 0").status, 0);
  // Read through the store directly, because the test needs the stored file's hash and relative
  // name as well as the id.
  const BackupInfo backup = BackupStore(sim.dir.Path()).List(0, 0).at(0);
  // Taken once, before the refusals, and compared at the end, so a change made by any one of them
  // is caught.
  const auto state = State(sim);

  // The id exists but belongs to another car, so the refusal must say whose it is.
  const Outcome other_car = Vornak(sim, "restore", "--mod 0 --car 2 --backup " + backup.id);
  EXPECT_EQ(other_car.status, 1);
  EXPECT_NE(other_car.err.find("is one of mod 0, car 0"), std::string::npos) << other_car.err;
  const Outcome unknown = Vornak(sim, "restore", "--mod 0 --car 0 --backup 19990101T000000.000000Z");
  EXPECT_EQ(unknown.status, 1) << unknown.err;
  // A --mod without its --car is a usage error, status 2, unlike the refusals above, which end
  // with 1.
  const Outcome usage = Vornak(sim, "backups", "--mod 0");
  EXPECT_EQ(usage.status, 2) << usage.err;

  // The options file's stored copy damaged: the restore says which file and stops.
  const auto& options = backup.files.at(8);
  // A stored copy is named by the SHA-256 of its bytes. Owner write permission is set first so
  // that the file can be overwritten even if it was stored read-only.
  fs::permissions(sim.dir.Path() + "/" + kBackupFolderName + "/objects/" + options.sha256,
                  fs::perms::owner_read | fs::perms::owner_write);
  // The name stays while the bytes change, so the content no longer matches its hash.
  sim.dir.Write(std::string(kBackupFolderName) + "/objects/" + options.sha256, "damaged");
  // The dry run must find the damage too, not promise a restore that would then fail.
  for (const char* dry : {"--dry-run", ""}) {
    const Outcome damaged = Vornak(sim, "restore", std::string("--mod 0 --car 0 ") + dry);
    EXPECT_EQ(damaged.status, 1) << dry;
    EXPECT_NE(damaged.err.find(options.relative), std::string::npos) << damaged.err;
  }
  EXPECT_EQ(State(sim), state);
  // Still just the install's backup: a refused restore leaves none of its own behind.
  EXPECT_EQ(BackupStore(sim.dir.Path()).List().size(), 1u);
}

}  // namespace
}  // namespace vornak
