#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornak::test {

// Whether two paths name the same place as the system reads them: the program joins with the
// system's own separator, and Windows reads "/" and "\" alike, so a test spelling a path with
// "/" still matches the program's "\".
inline testing::AssertionResult SamePath(const std::string& actual, const std::string& expected) {
  if (std::filesystem::path(actual) == std::filesystem::path(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << actual << "\" is not \"" << expected << "\"";
}

inline testing::AssertionResult SamePaths(const std::vector<std::string>& actual,
                                          const std::vector<std::string>& expected) {
  if (actual.size() != expected.size())
    return testing::AssertionFailure() << actual.size() << " paths, not " << expected.size();
  for (size_t i = 0; i < actual.size(); ++i)
    if (auto same = SamePath(actual[i], expected[i]); !same) return same << " (path " << i << ")";
  return testing::AssertionSuccess();
}

}  // namespace vornak::test
