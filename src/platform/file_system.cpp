#include "platform/file_system.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornak {
namespace {

std::string Reason(int err) { return std::strerror(err); }

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw Failure(what + " \"" + path + "\": " + Reason(err));
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

std::string BaseName(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string TempNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << FolderOf(path) << kTempPrefix << std::hex << rng() << "-" << BaseName(path);
  return name.str();
}

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return false;
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
#else
  const std::string base = BaseName(path);
  if (base.empty() || base[0] == '.') return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

#ifndef _WIN32
// Plain read(2): a stream buffer takes a read error for the end of the file, so a
// failing disk or a folder would read as a short or empty file.
std::string ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Could not open", path, errno);
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      Fail("Could not read", path, err);
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}
#else
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("Could not open", path, errno);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) Fail("Could not read", path, errno);
  return bytes.str();
}
#endif

#ifndef _WIN32
void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  struct stat old {};
  const bool had_old = ::stat(path.c_str(), &old) == 0;
  // A file the user marked read-only stays as it is, even for root.
  if (had_old && (old.st_mode & 0222) == 0) Fail("Could not write", path, EACCES);
  const std::string temp = TempNameFor(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail("Could not write", path, errno);
  // Keep the old file's permission bits, so a rewrite does not change who may use it.
  if (had_old) ::fchmod(fd, old.st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      Fail("Could not write", path, err);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Could not write", path, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Could not replace", path, err);
  }
}

void DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) Fail("Could not delete", path, errno);
}
#else
void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string temp = TempNameFor(path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(temp);
      Fail("Could not write", path, errno);
    }
  }
  if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::filesystem::remove(temp);
    Fail("Could not replace", path, EACCES);
  }
}

void DeleteFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) Fail("Could not delete", path, EACCES);
}
#endif

void CopyFileAtomically(const std::string& from, const std::string& to) {
  WriteFileAtomically(to, ReadFileBytes(from));
}

}  // namespace vornak

namespace vornak {
std::string ExecutableFolder() {
#ifdef _WIN32
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path(buffer, n);
#else
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}
}  // namespace vornak
