/*
 * Gives a test its own randomly named folder, writes and reads whole files in it in binary mode,
 * and deletes it on destruction.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace vornak::test {

TempDir::TempDir() {
  std::random_device rd;
  std::ostringstream name;
  name << "vornak-test-" << std::hex << rd() << rd();
  m_path = (std::filesystem::temp_directory_path() / name.str()).string();
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without owner rights on the folder remove_all could not empty it. Both calls report through
  // `ec`, so the destructor does not throw.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  const std::filesystem::path path = std::filesystem::path(m_path) / relative;
  // An ofstream creates the file but not its folders.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::string TempDir::Read(const std::string& relative) const {
  return ReadAll((std::filesystem::path(m_path) / relative).string());
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vornak::test
