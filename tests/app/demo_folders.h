#pragma once
// The demo simulator folders as the tests over every car meet them: the writer that makes
// one, and each mod on the exact and on the mixed-case (Wine) folder as a test parameter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "test_system.h"

namespace vornak::test {

// Writes the demo simulator folder at `sim`, its names in mixed case when asked.
inline std::string MakeDemo(const std::string& sim, bool mixed_case = false) {
  std::vector<std::string> command{VORNAK_MAKE_DEMO, sim};
  if (mixed_case) command.insert(command.begin() + 1, "--mixed-case");
  EXPECT_EQ(RunQuietly(command), 0) << VORNAK_MAKE_DEMO << (mixed_case ? " --mixed-case " : " ") << sim;
  return sim;
}

struct DemoFolder {
  int mod;
  bool mixed_case;
};

inline std::string DemoFolderName(const testing::TestParamInfo<DemoFolder>& info) {
  return "Mod" + std::to_string(info.param.mod) + (info.param.mixed_case ? "MixedCase" : "Exact");
}

// Every mod of the catalog on the exact folder, then on the mixed-case one.
inline auto EveryDemoFolder() {
  std::vector<DemoFolder> all;
  for (const bool mixed_case : {false, true})
    for (int mod = 0; mod < kModCount; ++mod) all.push_back({mod, mixed_case});
  return testing::ValuesIn(all);
}

}  // namespace vornak::test
