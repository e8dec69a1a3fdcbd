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
namespace {

// Writes everything or throws with errno set by the failing call.
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename is on disk only once its folder is: without this a power loss can bring
// back the old file after the install said it was done. The rename has happened by
// then, so a folder that cannot be flushed (some file systems refuse) is not reported
// as a file left unchanged.
void FlushFolderOf(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

// `fill` writes the new bytes to the temporary file's descriptor and returns 0, or the
// errno of the step that failed, with `what` set to its wording for the message.
template <typename Fill>
void ReplaceAtomically(const std::string& path, Fill fill) {
  struct stat old {};
  // lstat: a link is replaced by the file, never written through, so its target's
  // permissions and owner play no part.
  const bool had_old = ::lstat(path.c_str(), &old) == 0;
  const bool old_is_file = had_old && S_ISREG(old.st_mode);
  // A file the user marked read-only stays as it is, even for root.
  if (old_is_file && (old.st_mode & 0222) == 0) Fail("Could not write", path, EACCES);
  const std::string temp = TempNameFor(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail("Could not write", path, errno);
  const auto give_up = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(what, path, err);
  };
  if (old_is_file) {
    // Root's new file would be root's: keep the owner and group, so the user can still
    // change their own file. Ownership first, as a chown clears setuid and setgid.
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) give_up("Could not keep the owner of", errno);
    // The old permission bits, but never setuid, setgid or sticky: a recording copied
    // over a setuid file must not become a setuid program of whoever runs the install.
    if (::fchmod(fd, old.st_mode & 0777) != 0) give_up("Could not keep the permissions of", errno);
  }
  const char* what = "Could not write";
  if (const int err = fill(fd, what); err != 0) give_up(what, err);
  if (::fsync(fd) != 0) give_up("Could not write", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Could not write", path, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Could not replace", path, err);
  }
  FlushFolderOf(path);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  ReplaceAtomically(path, [&](int fd, const char*&) { return WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

void CopyFileAtomically(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("Could not open", from, errno);
  // Streamed through a small buffer: a copy needs no memory in proportion to the file,
  // so it cannot run out of memory half-way through an install.
  try {
    ReplaceAtomically(to, [&](int fd, const char*& what) {
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
          if (errno == EINTR) continue;
          what = "Could not read the recording for";
          return errno;
        }
        if (!WriteAll(fd, buffer, static_cast<size_t>(n))) return errno;
      }
    });
  } catch (...) {
    ::close(in);
    throw;
  }
  ::close(in);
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

void CopyFileAtomically(const std::string& from, const std::string& to) {
  WriteFileAtomically(to, ReadFileBytes(from));
}

void DeleteFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) Fail("Could not delete", path, EACCES);
}
#endif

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
