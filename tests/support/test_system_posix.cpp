/*
 * Carries out the tests' system requests through POSIX calls, the standard library and, for the
 * immutable mark, a Linux ioctl.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "test_system.h"

namespace vornak::test {

void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
void UnsetEnv(const char* name) { ::unsetenv(name); }

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool SetImmutable(const std::string& path, bool on) {
#ifdef FS_IOC_GETFLAGS
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Changes one bit of the flags just read, so the folder's others survive. If that read failed,
  // ok is already false and nothing is written back.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
#else
  (void)path;
  (void)on;
  return false;
#endif
}

bool RunningAsRoot() { return ::geteuid() == 0; }

uint64_t FreeBytes(const std::string& path) {
  struct statvfs space {};
  if (::statvfs(path.c_str(), &space) != 0) return 0;
  // f_bavail leaves out the blocks kept for root and counts in units of f_frsize; widening first
  // keeps the product from overflowing a narrower type.
  return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }

std::string ReasonText(Reason reason) {
  switch (reason) {
    case Reason::kDenied: return std::strerror(EACCES);
    case Reason::kIsAFolder: return std::strerror(EISDIR);
    default: return std::strerror(ENOENT);
  }
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

// O_CLOEXEC keeps programs started meanwhile, as by RunQuietly, from inheriting the hold and
// outliving CloseHeld with it.
intptr_t HoldOpen(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
void CloseHeld(intptr_t held) {
  if (held >= 0) ::close(static_cast<int>(held));
}
// A rename over an open file swaps only the name; the holder keeps reading the old one.
bool HeldFilesCannotBeReplaced() { return false; }

int RunQuietly(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) {
    command += " '";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and reopens:
    // it's becomes 'it'\''s'.
    for (const char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  const int status = std::system((command + " >/dev/null").c_str());
  // A command ended by a signal has no exit status and also gives -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeLink(const std::string& target, const std::string& link, bool folder) {
  if (folder)
    std::filesystem::create_directory_symlink(target, link);
  else
    std::filesystem::create_symlink(target, link);
}

bool MakeUnreadable(const std::string& path) {
  // Root opens a file whatever its mode, so the file is left as it was.
  if (RunningAsRoot()) return false;
  std::filesystem::permissions(path, std::filesystem::perms::none);
  return true;
}

}  // namespace vornak::test
