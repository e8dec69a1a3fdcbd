#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/file_system.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornak {
namespace {

// Renders of an earlier version marked their temporary files the same way, by a lock.
constexpr const char* kEarlierRenderTempPrefix = ".vornak-tmp-render-";

bool IsOutputTemporaryName(const std::string& name) {
  return name.rfind(kOutputTempPrefix, 0) == 0 || name.rfind(kEarlierRenderTempPrefix, 0) == 0;
}

// The folder part of `path` with its closing separator, "" for a bare name.
std::string FolderPart(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NamePart(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}


[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
  throw Failure("Cannot write \"" + path + "\": " + why);
}

}  // namespace

#ifndef _WIN32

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
  if (!IsOutputTemporaryName(NamePart(path))) return false;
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

#else
// Not built or tested here. Windows keeps a file that is open without FILE_SHARE_DELETE
// from being removed, which marks a writer that is alive as the lock does elsewhere.

std::string WhyNotAnOutputFile(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return "it names no file";
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) return {};
  if (std::filesystem::is_symlink(status)) return "it is a link, which an output never writes through or replaces";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  return {};
}

OutputFile::OutputFile(const std::string& path) : m_path(path) {
  if (const std::string why = WhyNotAnOutputFile(path); !why.empty()) CannotWrite(path, why);
  RemoveDeadOutputTemporaries(FolderPart(path));
  m_temp = TemporaryNameBeside(path, kOutputTempPrefix);
}

OutputFile::~OutputFile() {
  if (!m_committed) {
    std::error_code ignored;
    std::filesystem::remove(m_temp, ignored);
  }
}

void OutputFile::Write(std::string_view bytes) {
  std::FILE* out = std::fopen(m_temp.c_str(), "ab");
  if (!out) CannotWrite(m_path, std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) CannotWrite(m_path, std::strerror(errno));
}

void OutputFile::Commit() {
  if (const std::string why = WhyNotAnOutputFile(m_path); !why.empty()) CannotWrite(m_path, why);
  if (!MoveFileExA(m_temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    CannotWrite(m_path, "it cannot be replaced");
  m_committed = true;
}

bool IsDeadOutputTemporary(const std::string& path) {
  if (!IsOutputTemporaryName(NamePart(path))) return false;
  HANDLE h = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

int RemoveDeadOutputTemporaries(const std::string& given) {
  const std::string folder = given.empty() ? "." : given;
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    if (IsDeadOutputTemporary(path) && std::filesystem::remove(path, ec)) ++removed;
  }
  return removed;
}
#endif

void WriteOutputFile(const std::string& path, std::string_view bytes) {
  OutputFile out(path);
  out.Write(bytes);
  out.Commit();
}

}  // namespace vornak
