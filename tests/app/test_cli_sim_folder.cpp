#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../loader/install_fixture.h"
#include "run_program.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using CliRun = test::ProgramRun;
using test::ReadAll;

// The program with its settings store in `config`, so no remembered folder of the
// machine's user plays a part.
CliRun VornakWithConfig(const std::string& config, const std::string& args) {
  return test::RunProgram(args, "XDG_CONFIG_HOME='" + config + "' ");
}

TEST(CliSimFolder, WithoutAFolderTheCommandLineSaysWhatItNeedsAndExits2) {
  test::TempDir config;
  for (const char* args : {"list", "install --mod 0 --car 0", "install --mod 0 --car 0 --dry-run"}) {
    SCOPED_TRACE(args);
    const CliRun run = VornakWithConfig(config.Path(), args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--sim-folder DIR"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--choose-sim-folder"), std::string::npos) << run.err;
  }
}

// What the window program writes when the user chooses a folder.
void Remember(const test::TempDir& config, const std::string& folder) {
  config.Write("Vornak/Vornak.conf", "[simulator]\nfolder=" + folder + "\n");
}

TEST(CliSimFolder, TheRememberedFolderServesTheCommandLine) {
  test::TempDir config, sim;
  fs::create_directories(sim.Path() + "/Sound/QELTA");
  fs::create_directories(sim.Path() + "/MODS/Jex+");
  sim.Write("Sound/QELTA/Ostara67/Arlet/qelta.ini", "x");
  Remember(config, sim.Path());
  const CliRun run = VornakWithConfig(config.Path(), "list");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(sim.Path()), std::string::npos) << run.out;
}

// A settings file the window program's store cannot have written is named, with its
// line, where the remembered folder was needed; a folder found otherwise still serves.
TEST(CliSimFolder, ASettingsFileThatCannotBeReadIsNamedWithItsLine) {
  test::TempDir config, sim, elsewhere;
  fs::create_directories(sim.Path() + "/Sound/QELTA");
  fs::create_directories(sim.Path() + "/MODS/Jex+");
  const std::string file =
      config.Write("Vornak/Vornak.conf", "[window]\ntitle=\"Old Racer\n[simulator]\nfolder=" + sim.Path() + "\n");
  const CliRun run =
      test::RunProgram("list", "cd '" + elsewhere.Path() + "' && XDG_CONFIG_HOME='" + config.Path() + "' ");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the settings file \"" + file + "\" cannot be read: line 2: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("never closed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--sim-folder DIR"), std::string::npos) << run.err;
  const CliRun given = VornakWithConfig(config.Path(), "--sim-folder '" + sim.Path() + "' list");
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(ReadAll(file).find("title=\"Old Racer\n"), 9u);  // the file as it was
}

// --sim-folder before the subcommand means what it means after it: every subcommand acts
// on the folder named, never on the one remembered.
TEST(CliSimFolder, TheFolderGivenBeforeOrAfterTheSubcommandIsTheOneUsed) {
  test::TempDir config, out;
  // The remembered folder is a whole simulator folder too, so acting on it would succeed
  // quietly; only its path in the output or a change in it would tell.
  test::SimFolder remembered, named;
  Remember(config, remembered.dir.Path());
  // Real loops, so that check and render get through them.
  for (int slot = 0; slot < kSlotCount; ++slot)
    named.dir.Write(named.Source(slot),
                    wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 100.0 + 20 * slot, 22050, 0.4)));
  // One backup in the named folder, for backups and restore to find.
  const CliRun installed =
      VornakWithConfig(config.Path(), "install --mod 0 --car 0 --sim-folder '" + named.dir.Path() + "'");
  ASSERT_EQ(installed.status, 0) << installed.err;
  const auto remembered_before = remembered.Snapshot();
  const std::string named_path = named.dir.Path() + "/";
  const std::string rendered = out.Path() + "/render.wav";

  const struct {
    std::string subcommand;
    std::function<void(const CliRun&)> acted_on_named;
  } cases[] = {
      {"list", [&](const CliRun& run) { EXPECT_NE(run.out.find(named.Profile()), std::string::npos) << run.out; }},
      {"install --mod 0 --car 0 --dry-run",
       [&](const CliRun& run) { EXPECT_NE(run.out.find(named.Target(0)), std::string::npos) << run.out; }},
      // The remembered folder has no backup at all.
      {"restore --mod 0 --car 0 --dry-run",
       [&](const CliRun& run) { EXPECT_NE(run.out.find("restored\tsound/snd0.wav"), std::string::npos) << run.out; }},
      {"backups", [&](const CliRun& run) { EXPECT_NE(run.out.find("\t0\t0\t"), std::string::npos) << run.out; }},
      {"check --mod 0 --car 0",
       [&](const CliRun& run) { EXPECT_NE(run.out.find(named.Source(0)), std::string::npos) << run.out; }},
      // The remembered folder's recordings are no WAV files: rendering them fails.
      {"render --mod 0 --car 0 --seconds 1 --out '" + rendered + "'",
       [&](const CliRun&) { EXPECT_TRUE(fs::exists(rendered)); }},
  };
  for (const auto& c : cases)
    for (const bool before : {true, false}) {
      SCOPED_TRACE(c.subcommand + (before ? ", --sim-folder before it" : ", --sim-folder after it"));
      fs::remove(rendered);
      const std::string folder = "--sim-folder '" + named.dir.Path() + "'";
      const CliRun run =
          VornakWithConfig(config.Path(), before ? folder + " " + c.subcommand : c.subcommand + " " + folder);
      EXPECT_EQ(run.status, 0) << run.err;
      c.acted_on_named(run);
      EXPECT_EQ(run.out.find(remembered.dir.Path()), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(remembered.dir.Path()), std::string::npos) << run.err;
      EXPECT_EQ(remembered.Snapshot(), remembered_before);
      EXPECT_FALSE(fs::exists(remembered.dir.Path() + "/vornak-backups"));
    }
}

TEST(CliSimFolder, TwoDifferentFoldersBeforeAndAfterTheSubcommandAreAUsageError) {
  test::TempDir config;
  test::SimFolder a, b;
  const std::string a_path = a.dir.Path(), b_path = b.dir.Path();
  const struct {
    const char* what;
    std::string before, after;
    int status;
  } cases[] = {
      {"two folders", a_path, b_path, 2},
      {"one folder spelled twice", a_path, a_path + "/", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a_before = a.Snapshot(), b_before = b.Snapshot();
    const CliRun run = VornakWithConfig(config.Path(), "--sim-folder '" + c.before +
                                                           "' install --mod 0 --car 0 "
                                                           "--sim-folder '" +
                                                           c.after + "'");
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.err, "vornak install: --sim-folder: two folders, \"" + a_path + "\" before install and \"" +
                             b_path + "\" after it; give one\nTry 'vornak install --help'.\n");
      EXPECT_EQ(a.Snapshot(), a_before);
      EXPECT_EQ(b.Snapshot(), b_before);
    } else {
      EXPECT_EQ(ReadAll(a.Target(0)), a.Recording(0));
    }
  }
}

}  // namespace
}  // namespace vornak
