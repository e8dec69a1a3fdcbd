#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/platform_detail.h"

namespace vornak {
using namespace platform_detail;

std::string WhyNotAnOutputFile(const std::string& path) {
  if (path.empty() || path.back() == '/') return "it names no file";
  // Root writes no output into a folder another user could swap for a link meanwhile.
  if (const std::string foreign = ForeignEntry(path); !foreign.empty())
    return "it is reached through what another user controls: " + foreign;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};  // a new name, or a folder that is not there: the open says
  if (S_ISLNK(info.st_mode)) {
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 ? "it is a link, which an output never writes through or replaces"
                                              : "it is a link to nothing, which an output never replaces";
  }
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device";
  if (S_ISFIFO(info.st_mode)) return "it is a named pipe (FIFO)";
  if (S_ISSOCK(info.st_mode)) return "it is a socket";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if ((info.st_mode & 0222) == 0) return "it is read-only";
  return {};
}

OutputFile::OutputFile(const std::string& path) : m_path(path) {
  if (const std::string why = WhyNotAnOutputFile(path); !why.empty()) CannotWrite(path, why);
  RemoveDeadOutputTemporaries(FolderPart(path));
  struct stat old {};
  const bool had_old = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0;; ++attempt) {
    m_temp = TemporaryNameBeside(path, kOutputTempPrefix);
    const int fd = ::open(m_temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST && attempt < 8) continue;
    if (fd < 0) CannotWrite(path, std::strerror(errno));
    // Held until the file is renamed: the mark of a writer that is still alive. Another
    // run may have taken the file for dead between the open and the lock and removed it.
    struct stat made {
    }, there{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &made) != 0 || ::lstat(m_temp.c_str(), &there) != 0 ||
        made.st_ino != there.st_ino || made.st_dev != there.st_dev) {
      ::close(fd);
      if (attempt < 8) continue;
      CannotWrite(path, "its temporary file was taken away as it was made");
    }
    m_fd = fd;
    break;
  }
  // A file replaced keeps who may read it, and root leaves it its owner's. Ownership
  // first: a chown clears setuid and setgid.
  if (had_old &&
      ((::geteuid() == 0 && ::fchown(m_fd, old.st_uid, old.st_gid) != 0) || ::fchmod(m_fd, old.st_mode & 0777) != 0)) {
    const int err = errno;
    ::unlink(m_temp.c_str());
    ::close(m_fd);
    m_fd = -1;
    CannotWrite(path, std::string("its owner and permissions cannot be kept: ") + std::strerror(err));
  }
}

OutputFile::~OutputFile() {
  if (m_fd < 0) return;
  if (!m_committed) ::unlink(m_temp.c_str());
  ::close(m_fd);
}

void OutputFile::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotWrite(m_path, std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Commit() {
  if (::fsync(m_fd) != 0) CannotWrite(m_path, std::strerror(errno));
  // A device or a link that took the output's place while it was written is not replaced either.
  if (const std::string why = WhyNotAnOutputFile(m_path); !why.empty()) CannotWrite(m_path, why);
  if (::rename(m_temp.c_str(), m_path.c_str()) != 0) CannotWrite(m_path, std::strerror(errno));
  m_committed = true;
  const std::string folder = FolderPart(m_path).empty() ? "." : FolderPart(m_path);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  // Closed, and so unlocked, only now that the name is the output's.
  ::close(m_fd);
  m_fd = -1;
}

bool IsDeadOutputTemporary(const std::string& path) {
  if (!IsOutputTemporaryName(BaseName(path))) return false;
  struct stat there {};
  if (::lstat(path.c_str(), &there) != 0 || !S_ISREG(there.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  const bool dead = ::fstat(fd, &opened) == 0 && opened.st_ino == there.st_ino && opened.st_dev == there.st_dev &&
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return dead;
}

int RemoveDeadOutputTemporaries(const std::string& given) {
  const std::string folder = given.empty() ? "." : given;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsOutputTemporaryName(name)) continue;
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    if (IsDeadOutputTemporary(path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vornak
