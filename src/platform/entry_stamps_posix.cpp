/*
 * Stamps folder entries and reads or deletes single files through POSIX calls. Listing and reading
 * first open a descriptor and then ask the system about that descriptor, so renaming the path
 * meanwhile does not switch them to another folder or file. Deleting works on the path alone.
 */
#include "platform/entry_stamps.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"

namespace vornak {

std::vector<EntryStamp> StampsIn(const std::string& folder) {
  std::vector<EntryStamp> stamps;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return stamps;
    throw Failure("Could not list the folder \"" + folder + "\": " + std::strerror(errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    throw Failure("Could not list the folder \"" + folder + "\": " + std::strerror(error));
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryStamp stamp;
    stamp.name = name;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      stamp.regular = S_ISREG(info.st_mode);
      stamp.size = static_cast<uint64_t>(info.st_size);
      // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
      stamp.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
      stamp.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
      stamp.file_id = static_cast<uint64_t>(info.st_ino);
    }
    stamps.push_back(std::move(stamp));
    errno = 0;
  }
  // Read before closedir, which may change errno. A listing that broke off midway is thrown away,
  // never returned as if complete.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throw Failure("Could not list the folder \"" + folder + "\": " + std::strerror(error));
  return stamps;
}

std::string ReadExactFile(const std::string& path) {
  // O_NONBLOCK: a pipe would block the open until someone writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw Failure("Could not open \"" + path + "\": " + std::strerror(errno));
  struct stat info {};
  // The nonblocking open lets a pipe get this far, and the type test then turns it away before any
  // read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Failure("Could not open \"" + path + "\": it is not a regular file");
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal arrived before any byte was read, so the same read is simply tried again.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw Failure("Could not read \"" + path + "\": " + std::strerror(error));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void RemoveExactFile(const std::string& path) {
  // unlink removes a link itself, not its target, and ENOENT means the file is already gone.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw Failure("Could not delete \"" + path + "\": " + std::strerror(errno));
}
}  // namespace vornak
