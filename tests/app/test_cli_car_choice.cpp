// Every subcommand that works on one car reads --mod and --car the same way: the same
// refusal, exit status 2, and the folder untouched (the check comes before the lock).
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
    std::string usage;  // the usage line under the refusal; "" for none
  };
  const Subcommand subcommands[] = {
      {"install", "", "usage: vornak install --mod M --car C"},
      {"restore", "", "usage: vornak restore --mod M --car C"},
      {"backups", "", "usage: vornak backups [--mod M --car C]"},
      {"render", " --out snd.wav", ""},
      {"check", "", ""},
  };
  struct Car {
    const char* mod;
    const char* car;
    const char* refusal;
  };
  const Car cars[] = {
      {"zero", "0", "--mod: \"zero\" is not a whole number"},
      {"0", "1x", "--car: \"1x\" is not a whole number"},
      {"-1", "0", "--mod must be 0 to 7"},
      {"8", "0", "--mod must be 0 to 7"},
      {"0", "7", "mod 0 has cars 0 to 6"},
      {"0", "-1", "mod 0 has cars 0 to 6"},
  };
  test::SimFolder sim;
  const auto before = test::WholeTree(sim.dir.Path());
  for (const Subcommand& s : subcommands)
    for (const Car& c : cars) {
      SCOPED_TRACE(std::string(s.name) + " --mod " + c.mod + " --car " + c.car);
      const test::ProgramRun run = test::RunProgram(std::string(s.name) + " --mod " + c.mod + " --car " + c.car +
                                                    s.extra + " --sim-folder '" + sim.dir.Path() + "'");
      EXPECT_EQ(run.status, 2);
      const std::string first = "vornak " + std::string(s.name) + ": " + c.refusal + "\n";
      EXPECT_EQ(run.err.substr(0, first.size()), first) << run.err;
      EXPECT_EQ(run.err.substr(first.size(), s.usage.size()), s.usage) << run.err;
      if (s.usage.empty()) {
        EXPECT_EQ(run.err, first);
      }
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim.dir.Path()), before), "");
    }
}

}  // namespace
}  // namespace vornak
