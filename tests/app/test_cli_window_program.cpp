#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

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

}  // namespace
}  // namespace vornak
