#include "platform/entry_stamps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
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
      stamp.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
      stamp.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
      stamp.file_id = static_cast<uint64_t>(info.st_ino);
    }
    stamps.push_back(std::move(stamp));
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throw Failure("Could not list the folder \"" + folder + "\": " + std::strerror(error));
  return stamps;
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
    std::error_code entry_ec;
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
#endif

}  // namespace vornak
