// One voice on the command line: whatever a subcommand says on stderr starts with
// "vornak SUBCOMMAND: ", its own usage errors included (the program's own, before any
// subcommand, with "vornak: "); a file is named as it is spelled on disk; and the status
// is the subcommand's. A table of subcommand, input, first line and exit status, on the
// mixed-case demo folder, whose names on disk differ from the catalog's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "demo_folders.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CliVoice, EverySubcommandSpeaksInItsOwnNameOnTheMixedCaseFolder) {
  test::TempDir dir;
  const std::string sim = test::MakeDemo(dir.Path() + "/sim", true);
  const std::string plain = dir.Path() + "/plain";
  fs::create_directory(plain);
  dir.Write("not.zip", "not an archive");
  const std::string no_zip = dir.Path() + "/not.zip";
  const std::string zip = dir.Path() + "/set.zip";
  ASSERT_EQ(test::RunProgram("export --mod 0 --car 1 --out '" + zip + "' --sim-folder '" + sim + "'").status, 0);

  // The recording of sound 4 of mod 0, car 1, named as the folder is on disk and the
  // profile spells the file, and the installed sound snd0.wav as it is on disk.
  const ChassisSetting profile = ParseProfile(ReadFileBytes(SpelledOnDisk(ProfilePath(sim, 0, 1))));
  const std::string recording = SpelledOnDisk(ChassisSoundDir(sim, 0, 1) + profile.SoundFileNames[4]);
  const std::string missing = fs::path(recording).parent_path().string() + "/" + profile.SoundFileNames[4];
  const std::string snd0 = SpelledOnDisk(InstalledSoundDir(sim) + "snd0.wav");
  ASSERT_NE(recording, ChassisSoundDir(sim, 0, 1) + profile.SoundFileNames[4]) << "a folder spelled differently";
  const auto away = [&] { fs::rename(recording, dir.Path() + "/away.wav"); };
  const auto read_only_snd0 = [&] { ASSERT_EQ(::chmod(snd0.c_str(), 0444), 0); };
  const std::string in = " --sim-folder '" + sim + "'";
  const std::string layout = "\"" + plain +
                             "\" does not hold the simulator's layout (a \"sound/QELTA\" folder and a \"Mods/JEX+\" "
                             "folder); give the simulator's folder with --sim-folder DIR";
  const std::string read_only = "The file \"" + snd0 + "\" is read-only, so the install cannot replace it.";
  const struct {
    const char* subcommand;
    std::string input;
    std::string first_line;  // of stderr
    int status;
    std::function<void()> arrange = [] {};
  } cases[] = {
      {"(none)", "--sim-folder '" + sim + "' --sim-folder '" + plain + "' list",
       "vornak: --sim-folder: given more than once; it takes one value", 2},
      {"(none)", "lsit",
       "vornak: \"lsit\": no such subcommand; it is one of list, install, restore, backups, "
       "render, check, export, import, tune, loop or propose",
       2},
      {"list", "list --mdo 0", "vornak list: --mdo: no such option", 2},
      {"list", "list --sim-folder '" + plain + "'", "vornak list: " + layout, 1},
      {"install", "install --mdo 0 --car 1" + in, "vornak install: --mdo: no such option", 2},
      {"install", "install --car 1" + in,
       "vornak install: --mod: required: a mod number (the first column of "
       "vornak list)",
       2},
      {"install", "install --mod 0 --car 1 --sim-folder '" + sim + "' --sim-folder '" + sim + "'",
       "vornak install: --sim-folder: given more than once; it takes one value", 2},
      {"install", "install --mod 0 --car 99" + in,
       "vornak install: --car: mod 0 has cars 0 to " + std::to_string(CarCount(0) - 1), 2},
      {"install", "install --mod 0 --car 1 --sim-folder '" + plain + "'", "vornak install: " + layout, 1},
      {"install", "install --mod 0 --car 1" + in,
       "vornak install: the recording of sound 4, \"" + missing + "\", does not exist.", 1, away},
      {"install", "install --mod 0 --car 1 --dry-run" + in,
       "vornak install: the recording of sound 4, \"" + missing + "\", does not exist.", 1, away},
      {"install", "install --mod 0 --car 1" + in, "vornak install: " + read_only, 1, read_only_snd0},
      {"restore", "restore --mod 0 --car 1 --bakcup x" + in, "vornak restore: --bakcup: no such option", 2},
      {"restore", "restore --mod 1 --car 0" + in,
       "vornak restore: There is no backup of mod 1, car 0. Nothing was "
       "changed.",
       1},
      {"backups", "backups --mod 0" + in, "vornak backups: --mod and --car go together", 2},
      {"backups", "backups --remove nosuch" + in,
       "vornak backups: There is no backup \"nosuch\": a backup's name "
       "is its time, like 20240501T120307.123456Z. Nothing was removed.",
       1},
      {"render", "render --mod 0 --car 1 --out x.wav --seconds 0" + in,
       "vornak render: --seconds: must be more "
       "than 0",
       2},
      {"render", "render --mod 0 --car 1 --out '" + dir.Path() + "/r.wav' --sim-folder '" + plain + "'",
       "vornak render: " + layout, 1},
      {"check", "check --mod 0 --car 1 --sim-folder '" + plain + "'", "vornak check: " + layout, 3},
      {"check", "check --mod 0" + in,
       "vornak check: --car: required: a car number (the fourth column of vornak "
       "list)",
       2},
      {"export", "export --mod 0 --car 1" + in,
       "vornak export: --out: required: a file to write, or - for "
       "standard output",
       2},
      {"import", "import --mod 0 --car 1" + in, "vornak import: archive: required: an archive to import", 2},
      {"import", "import '" + no_zip + "' --mod 0 --car 1" + in,
       "vornak import: The archive \"" + no_zip +
           "\" cannot be read: it is no zip or 7z archive (Unrecognized "
           "archive format).",
       1},
      // The install an import runs speaks as the import the user typed.
      {"import", "import '" + zip + "' --mod 0 --car 2 --install" + in, "vornak import: " + read_only, 1,
       read_only_snd0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subcommand) + ": " + c.input);
    const auto before = ReadFileBytes(recording);
    c.arrange();
    const test::ProgramRun run = test::RunProgram(c.input);
    if (!fs::exists(recording)) fs::rename(dir.Path() + "/away.wav", recording);
    ::chmod(snd0.c_str(), 0644);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FirstLine(run.err), c.first_line) << run.err;
    // Never the catalog's spelling, never the window's title.
    EXPECT_EQ(run.err.find("//"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Vornak Loader"), std::string::npos) << run.err;
    ASSERT_EQ(ReadFileBytes(recording), before);
  }

  // A car whose chassis folder is the mod's own (an empty component in the catalog): what
  // the dry runs list is named as on disk too.
  for (int mod = 0; mod < kModCount; ++mod)
    for (int car = 0; car < CarCount(mod); ++car) {
      if (!BuiltInCatalog().ChassisFolder[mod][car].empty()) continue;
      const std::string on = " --mod " + std::to_string(mod) + " --car " + std::to_string(car) + in;
      for (const std::string& input : {"install --dry-run" + on, "import '" + zip + "' --dry-run" + on}) {
        SCOPED_TRACE(input);
        const test::ProgramRun run = test::RunProgram(input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ((run.out + run.err).find("//"), std::string::npos) << run.out << run.err;
      }
      return;
    }
  ADD_FAILURE() << "the demo catalog has no car whose chassis folder is the mod's";
}

}  // namespace
}  // namespace vornak
