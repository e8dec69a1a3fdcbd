#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using CliRun = test::ProgramRun;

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

TEST(CliSimFolder, TheRememberedFolderServesTheCommandLine) {
  test::TempDir config, sim;
  fs::create_directories(sim.Path() + "/Sound/QELTA");
  fs::create_directories(sim.Path() + "/MODS/Jex+");
  sim.Write("Sound/QELTA/Ostara67/Arlet/qelta.ini", "x");
  // What the window program writes when the user chooses a folder.
  const std::string conf = config.Path() + "/Vornak/Vornak.conf";
  fs::create_directories(config.Path() + "/Vornak");
  {
    std::FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[simulator]\nfolder=%s\n", sim.Path().c_str());
    std::fclose(f);
  }
  const CliRun run = VornakWithConfig(config.Path(), "list");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(sim.Path()), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vornak
