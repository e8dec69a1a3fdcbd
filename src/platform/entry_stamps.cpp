/*
 * Turns a folder into comparable stamps, and reads or deletes one file at the literal path given,
 * with errors thrown as Failure. The preprocessor picks one of two sets of the same three
 * functions: system calls on POSIX, std::filesystem on Windows. In both sets a link is never
 * stamped or read as a regular file, an absent folder gives an empty list, and deleting an absent
 * file succeeds. Nothing is remembered between calls, so a result describes the disk only at the
 * time of the call.
 */
#include "platform/entry_stamps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/failure.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornak {

#ifndef _WIN32
std::vector<EntryStamp> StampsIn(const std::string& folder) {
  std::vector<EntryStamp> stamps;
  // O_NOFOLLOW makes a link in the last component fail here instead of listing its target; links
  // earlier in the path are still followed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return stamps;
    throw Failure("Could not list the folder \"" + folder + "\": " + std::strerror(errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // Saved first, since close may overwrite errno. Once fdopendir succeeds the stream owns fd,
    // and closedir alone closes it.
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
    // An entry that cannot be examined, say one deleted since readdir named it, stays listed with
    // regular false, so SameAs never matches it.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      stamp.regular = S_ISREG(info.st_mode);
      stamp.size = static_cast<uint64_t>(info.st_size);
      stamp.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
      stamp.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
      stamp.file_id = static_cast<uint64_t>(info.st_ino);
    }
    stamps.push_back(std::move(stamp));
    // readdir returns null both at the end and on an error, and only errno tells them apart, so a
    // failed fstatat must not leave its code behind.
    errno = 0;
  }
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
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Failure("Could not open \"" + path + "\": it is not a regular file");
  }
  std::string bytes;
  // Only a hint for the allocation: the loop reads to the end of the file, whatever size fstat
  // gave.
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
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
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw Failure("Could not delete \"" + path + "\": " + std::strerror(errno));
}
#else
// Without a status change time or a file id: the size and the time of the last write.
std::vector<EntryStamp> StampsIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<EntryStamp> stamps;
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found) return stamps;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    EntryStamp stamp;
    stamp.name = it->path().filename().string();
    // A separate error code, so that one unreadable entry does not end the loop, which stops on
    // ec.
    std::error_code entry_ec;
    // is_regular_file follows links, so a link to a file has to be ruled out by the second test.
    stamp.regular = it->is_regular_file(entry_ec) && !it->is_symlink(entry_ec);
    if (stamp.regular) {
      stamp.size = it->file_size(entry_ec);
      stamp.modified = it->last_write_time(entry_ec).time_since_epoch().count();
    }
    stamps.push_back(std::move(stamp));
  }
  if (ec) throw Failure("Could not list the folder \"" + folder + "\": " + ec.message());
  return stamps;
}

std::string ReadExactFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)))
    throw Failure("Could not open \"" + path + "\": it is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("Could not open \"" + path + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure("Could not read \"" + path + "\"");
  return bytes;
}

void RemoveExactFile(const std::string& path) {
  std::error_code ec;
  // For a path that does not exist, remove returns false and leaves ec clear.
  std::filesystem::remove(path, ec);
  if (ec) throw Failure("Could not delete \"" + path + "\": " + ec.message());
}
#endif

}  // namespace vornak
