#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "test_system.h"

namespace vornak::test {

// Sets an environment variable for one scope (nullopt: unset), as a user's session would.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      SetEnv(name, *value);
    else
      UnsetEnv(name);
  }
  ~ScopedEnv() {
    if (m_old)
      SetEnv(m_name, *m_old);
    else
      UnsetEnv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace vornak::test
