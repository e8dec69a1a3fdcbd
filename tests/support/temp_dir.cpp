/*
 * Gives a test a folder of its own and reads and writes files in it. The constructor makes the
 * folder, Write and Read resolve names against it, and the destructor deletes it, so a path handed
 * out is dead once the object goes.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/file_system.h"

namespace vornak::test {

TempDir::TempDir() {
  std::random_device rd;
  std::ostringstream name;
  name << "vornak-test-" << std::hex << rd() << rd();
  m_path = PathText(std::filesystem::temp_directory_path() / name.str());
  std::filesystem::create_directories(FileSystemPath(m_path));
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the owner's rights from this folder, and without them it cannot be
  // emptied. Errors land in ec because a throw from a destructor would end the program.
  std::filesystem::permissions(FileSystemPath(m_path), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FileSystemPath(m_path), ec);
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  // UTF-8 names both ways (FileSystemPath): a plain string is the code page on Windows.
  const std::filesystem::path path = FileSystemPath(m_path) / FileSystemPath(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return PathText(path);
}

std::string TempDir::Read(const std::string& relative) const {
  return ReadAll(PathText(FileSystemPath(m_path) / FileSystemPath(relative)));
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as "", just like an empty one.
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vornak::test
