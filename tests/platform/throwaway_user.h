#pragma once
// An account made for one test and deleted after it, for the tests of what root does in
// a folder that another user owns. It needs root and useradd; Made() says whether it
// exists, WhyNot() why not, for GTEST_SKIP.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace vornak::test {

class ThrowawayUser {
 public:
  // `extra_groups`: groups besides the primary one, as useradd -G takes them ("" for none).
  explicit ThrowawayUser(const std::string& extra_groups = "") {
    if (::geteuid() != 0) {
      m_why_not = "only root can take another user's identity";
      return;
    }
    if (std::system("command -v useradd >/dev/null 2>&1 && command -v userdel >/dev/null 2>&1") != 0) {
      m_why_not = "useradd and userdel are not available";
      return;
    }
    std::random_device rd;
    std::ostringstream name;
    name << "vornak-test-" << std::hex << (rd() & 0xFFFFFF);
    const std::string add = "useradd -M -N -s /usr/sbin/nologin " +
                            (extra_groups.empty() ? std::string() : "-G " + extra_groups + " ") + name.str() +
                            " >/dev/null 2>&1";
    // Tests running side by side may hold the account files' lock for a moment.
    for (int attempt = 0; attempt < 50 && m_name.empty(); ++attempt) {
      if (std::system(add.c_str()) == 0)
        m_name = name.str();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const passwd* account = m_name.empty() ? nullptr : ::getpwnam(m_name.c_str());
    if (!account) {
      m_why_not = "useradd could not make an account";
      return;
    }
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
  }
  ~ThrowawayUser() {
    if (m_name.empty()) return;
    const std::string remove = "userdel " + m_name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 50 && std::system(remove.c_str()) != 0; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  bool Made() const { return m_uid != 0; }
  const std::string& WhyNot() const { return m_why_not; }
  const std::string& Name() const { return m_name; }
  uid_t Uid() const { return m_uid; }
  gid_t Gid() const { return m_gid; }

  // Gives `folder` and everything in it (links themselves, not their targets) to the user,
  // as a folder the user made would be; false when something could not be given.
  bool Own(const std::string& folder) const {
    bool all = ::lchown(folder.c_str(), m_uid, m_gid) == 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      all = ::lchown(entry.path().c_str(), m_uid, m_gid) == 0 && all;
    return all;
  }

 private:
  std::string m_name, m_why_not;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
};

}  // namespace vornak::test
