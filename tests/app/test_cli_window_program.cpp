#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace vornak {
namespace {

// Without a display the window program says what it needs and exits 1, whether no display
// is named or the one named cannot be opened; Qt's own abort (exit 134) never shows.
TEST(WindowProgram, WithoutADisplaySaysSoAndExitsOne) {
  const struct {
    const char* what;
    std::string environment;
    const char* says;
  } cases[] = {
      {"none named", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", "DISPLAY and WAYLAND_DISPLAY are not set"},
      {"one that is not there", "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:7319 ", "that it can open"},
  };
  test::TempDir sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramRun run = test::RunProgram("--sim-folder '" + sim.Path() + "'", c.environment);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the window program needs a display (X11 or Wayland)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
  }
}

// Each subcommand loads only the libraries it needs: none of the toolkit's, the audio and
// archive libraries only for render, check, export and import, libcrypto only where
// backups are made or read.
TEST(Subcommands, LoadOnlyTheLibrariesTheyNeed) {
  const std::string demo = test::TempDir().Path();  // a fresh name; the demo is written there
  ASSERT_EQ(std::system(("'" + std::string(VORNAK_MAKE_DEMO) + "' '" + demo + "' >/dev/null").c_str()), 0);
  const std::string folder = " --sim-folder '" + demo + "'";
  const struct {
    std::string args;
    std::vector<std::string> loaded, not_loaded;
  } cases[] = {
      {"--version", {}, {"libQt6", "libSDL2", "libopenal", "libsndfile", "libebur128", "libcrypto"}},
      {"--help", {}, {"libQt6", "libSDL2", "libopenal", "libsndfile", "libcrypto"}},
      {"list" + folder, {}, {"libQt6", "libSDL2", "libopenal", "libsndfile", "libcrypto"}},
      {"install --mod 0 --car 1 --dry-run" + folder, {}, {"libQt6", "libSDL2", "libopenal", "libsndfile"}},
      {"install --mod 0 --car 1" + folder, {"libcrypto"}, {"libQt6", "libSDL2", "libopenal", "libsndfile"}},
      {"backups" + folder, {}, {"libQt6", "libSDL2", "libopenal", "libsndfile"}},
      {"check --mod 0 --car 1" + folder, {"libsndfile", "libebur128"}, {"libQt6", "libSDL2"}},
      {"render --mod 0 --car 1 --seconds 0.1 --out '" + demo + "/r.wav'" + folder, {"libopenal", "libsndfile"},
       {"libQt6", "libSDL2"}},
      // The archive's recordings are checked by the recording reader of the audio back end.
      {"export --mod 0 --car 1 --out '" + demo + "/set.zip'" + folder, {"libarchive", "libsndfile", "libopenal"},
       {"libQt6", "libSDL2"}},
      {"import --mod 0 --car 1 --dry-run '" + demo + "/set.zip'" + folder, {"libarchive", "libsndfile", "libopenal"},
       {"libQt6", "libSDL2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The dynamic loader names every library it loads, on stderr.
    const test::ProgramRun run = test::RunProgram(c.args, "LD_DEBUG=libs ");
    EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    for (const std::string& name : c.loaded) EXPECT_NE(run.err.find("/" + name), std::string::npos) << name;
    for (const std::string& name : c.not_loaded) EXPECT_EQ(run.err.find("/" + name), std::string::npos) << name;
  }
  std::filesystem::remove_all(demo);
}

}  // namespace
}  // namespace vornak
