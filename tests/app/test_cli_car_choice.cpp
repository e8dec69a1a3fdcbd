// Every subcommand that works on one car reads --mod and --car the same way: the same
// one-line refusal and pointer to its help, exit status 2, and the folder untouched (the
// check comes before the lock).
#include <gtest/gtest.h>

#include <string>

#include "../loader/install_fixture.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

TEST(CliCarChoice, EverySubcommandRefusesACarOutsideTheCatalogAlike) {
  struct Subcommand {
    const char* name;
    std::string extra;  // its other required options
  };
  const Subcommand subcommands[] = {
      {"install", ""}, {"restore", ""}, {"backups", ""}, {"render", " --out snd.wav"}, {"check", ""},
  };
  struct Car {
    const char* mod;
    const char* car;
    const char* refusal;
  };
  const Car cars[] = {
      {"zero", "0", "--mod: \"zero\" is not a whole number"},
      {"0", "1x", "--car: \"1x\" is not a whole number"},
      {"-1", "0", "--mod: must be 0 to 7"},
      {"8", "0", "--mod: must be 0 to 7"},
      {"0", "7", "--car: mod 0 has cars 0 to 6"},
      {"0", "-1", "--car: mod 0 has cars 0 to 6"},
  };
  test::SimFolder sim;
  const auto before = test::WholeTree(sim.dir.Path());
  for (const Subcommand& s : subcommands)
    for (const Car& c : cars) {
      SCOPED_TRACE(std::string(s.name) + " --mod " + c.mod + " --car " + c.car);
      const test::ProgramRun run = test::RunProgram(std::string(s.name) + " --mod " + c.mod + " --car " + c.car +
                                                    s.extra + " --sim-folder '" + sim.dir.Path() + "'");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err,
                "vornak " + std::string(s.name) + ": " + c.refusal + "\nTry 'vornak " + s.name + " --help'.\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim.dir.Path()), before), "");
    }
}

}  // namespace
}  // namespace vornak
