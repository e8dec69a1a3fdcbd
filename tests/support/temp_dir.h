#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vornak::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  // Writes `bytes` to Path()/relative, creating folders on the way; returns the path.
  std::string Write(const std::string& relative, std::string_view bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string m_path;
};

std::string ReadAll(const std::string& path);

}  // namespace vornak::test
