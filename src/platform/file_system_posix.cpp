#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/auxv.h>
#endif

#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/platform_detail.h"

namespace vornak {
using namespace platform_detail;

namespace {

std::string OwnerText(uid_t uid) {
  const std::string number = "uid " + std::to_string(uid);
  const passwd* account = ::getpwuid(uid);
  return account ? "user " + std::string(account->pw_name) + " (" + number + ")" : number;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    const size_t cut = std::min(path.find('/', start), path.size());
    if (cut > start) parts.push_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return parts;
}

}  // namespace

std::string ForeignEntry(const std::string& given) {
  if (::geteuid() != 0 || given.empty()) return {};
  std::string path = given;
  if (path.front() != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return {};
    path = std::string(cwd) + "/" + path;
  }
  // Walked as the system walks it, each link replaced by what it holds, so the folders a
  // link leads to are looked at as well as the link.
  std::vector<std::string> pending = Components(path);
  std::reverse(pending.begin(), pending.end());
  std::string walked;  // link-free, "" standing for "/"
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      walked.erase(std::min(walked.size(), walked.rfind('/')));
      continue;
    }
    const std::string next = walked + "/" + part;
    struct stat info {};
    // What is not there yet is made by this run, in a folder already looked at.
    if (::lstat(next.c_str(), &info) != 0) return {};
    const bool link = S_ISLNK(info.st_mode);
    if (info.st_uid != 0 && (link || S_ISDIR(info.st_mode)))
      return Quoted(next) + (link ? " is a link of " : " is a folder of ") + OwnerText(info.st_uid) +
             ", and Vornak, run as root, reads and writes through nothing another user controls; run it as "
             "that user, or give the simulator folder wholly to one user";
    if (!link) {
      walked = next;
      continue;
    }
    if (++links > 40) return {};  // the system refuses it itself
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
    if (n < 0) return {};
    target.resize(static_cast<size_t>(n));
    if (target.starts_with('/')) walked.clear();
    std::vector<std::string> inner = Components(target);
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
  return {};
}

namespace platform_detail {
bool IsVisiblePlainFile(const std::string& path) {
  const std::string base = BaseName(path);
  if (base.empty() || base[0] == '.') return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace platform_detail

// Opens a regular file for reading. A pipe or a device would block the open or every
// read for as long as no one writes to it, so it is refused at once; O_NONBLOCK makes
// the open itself return, and is cleared again for the reads.
namespace {
int OpenRegularForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("Could not open", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    throw Failure("Could not open \"" + path +
                  "\": " + (folder ? std::string(Reason(EISDIR)) : "it is not a regular file (a pipe or a device)"));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
}  // namespace

// Plain read(2): a stream buffer takes a read error for the end of the file, so a
// failing disk or a folder would read as a short or empty file.
void ReadFileChunks(const std::string& given, const std::function<void(std::string_view)>& take) {
  const std::string path = OnDiskOrFail("Could not open", given);
  const int fd = OpenRegularForReading(path);
  char buffer[1 << 16];
  try {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("Could not read", path, errno);
      }
      take({buffer, static_cast<size_t>(n)});
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

FileReader::FileReader(const std::string& given) : m_path(OnDiskOrFail("Could not open", given)) {
  m_fd = OpenRegularForReading(m_path);
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) {
    const int error = errno;
    ::close(m_fd);
    Fail("Could not read", m_path, error);
  }
  m_size = static_cast<uint64_t>(info.st_size);
}

FileReader::~FileReader() { ::close(m_fd); }

size_t FileReader::ReadAt(uint64_t offset, char* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(m_fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Could not read", m_path, errno);
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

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
void ReplaceAtomically(const std::string& path, Fill fill, int new_mode = -1) {
  struct stat old {};
  // lstat: a link is replaced by the file, never written through.
  const bool had_old = ::lstat(path.c_str(), &old) == 0;
  const bool old_is_file = had_old && S_ISREG(old.st_mode);
  const bool old_is_link = had_old && S_ISLNK(old.st_mode);
  // A file the user marked read-only stays as it is, even for root.
  if (old_is_file && (old.st_mode & 0222) == 0) Fail("Could not write", path, EACCES);
  // The file a link led to is what the simulator read: the new one is no more readable
  // than it. The owner's write bit is kept, so the next install can replace it as it
  // could replace the link.
  struct stat reached {};
  const bool link_reaches_file = old_is_link && ::stat(path.c_str(), &reached) == 0 && S_ISREG(reached.st_mode);
  // Never setuid, setgid or sticky: a recording copied over a setuid file must not
  // become a setuid program of whoever runs the install.
  int mode = -1;
  if (new_mode >= 0)
    mode = new_mode & 0777;
  else if (old_is_file)
    mode = static_cast<int>(old.st_mode & 0777);
  else if (link_reaches_file)
    mode = static_cast<int>((reached.st_mode & 0777) | S_IWUSR);
  const std::string temp = TempNameFor(path);
  // With a mode of its own the file is never more readable than that, not even while
  // it is written.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? 0600 : 0644);
  if (fd < 0) Fail("Could not write", path, errno);
  const auto give_up = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(what, path, err);
  };
  // Root's new file would be root's: keep the owner and group of the file replaced (or
  // of the one a link led to, whose readers the mode names), so the user can still change
  // their own file. Ownership first, as a chown clears setuid and setgid.
  const struct stat* owner = old_is_file ? &old : link_reaches_file ? &reached : nullptr;
  if (owner && ::geteuid() == 0 && ::fchown(fd, owner->st_uid, owner->st_gid) != 0)
    give_up("Could not keep the owner of", errno);
  // Another than root cannot give the file the target's group: its group's bits would
  // let another group read it.
  struct stat made {};
  if (owner == &reached && ::geteuid() != 0 && ::fstat(fd, &made) == 0 && made.st_gid != reached.st_gid) mode &= ~070;
  if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) give_up("Could not set the permissions of", errno);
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

void WriteFileAtomically(const std::string& given, std::string_view bytes) {
  // An existing file is replaced under its own name; a new one gets the given name
  // inside the folders' real spelling, and so does the temporary file beside it.
  ReplaceAtomically(OnDiskOrFail("Could not write", given),
                    [&](int fd, const char*&) { return WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

void CopyFileAtomically(const std::string& given_from, const std::string& given_to, int new_mode) {
  const std::string from = OnDiskOrFail("Could not open", given_from);
  const std::string to = OnDiskOrFail("Could not write", given_to);
  const int in = OpenRegularForReading(from);
  // Streamed through a small buffer: a copy needs no memory in proportion to the file,
  // so it cannot run out of memory half-way through an install.
  try {
    ReplaceAtomically(
        to,
        [&](int fd, const char*& what) {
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
        },
        new_mode);
  } catch (...) {
    ::close(in);
    throw;
  }
  ::close(in);
}

void DeleteFile(const std::string& given) {
  const std::string path = OnDiskOrFail("Could not delete", given);
  if (::unlink(path.c_str()) != 0) Fail("Could not delete", path, errno);
}

bool NoFileThere(const std::string& given) {
  const std::string path = OnDisk(given);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (!S_ISLNK(info.st_mode)) return false;
  if (::stat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(OnDisk(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsFolderEntry(const std::string& path) {
  struct stat info {};
  return ::lstat(OnDisk(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void ProbeFolderWritable(const std::string& folder) {
  const std::string temp = TempNameFor(OnDiskOrFail("Could not create a file in the folder", folder) + "probe");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("Could not create a file in the folder", folder, errno);
  ::close(fd);
  if (::unlink(temp.c_str()) != 0) Fail("Could not remove a file from the folder", folder, errno);
}

uint64_t OpenableFileSize(const std::string& given) {
  const std::string path = OnDiskOrFail("Could not open", given);
  const int fd = OpenRegularForReading(path);
  struct stat info {};
  const int got = ::fstat(fd, &info);
  const int err = errno;
  ::close(fd);
  if (got != 0) Fail("Could not read", path, err);
  return static_cast<uint64_t>(info.st_size);
}

FolderSpace SpaceOf(const std::string& given) {
  const std::string folder = OnDisk(given);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) Fail("Could not look at the folder", folder, errno);
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) Fail("Could not look at the free space of", folder, errno);
  const uint64_t block = fs.f_frsize > 0 ? fs.f_frsize : (fs.f_bsize > 0 ? fs.f_bsize : 4096);
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, block};
}

std::string WhyNotReplaceable(const std::string& given) {
  const std::string path = OnDisk(given);
  if (std::string foreign = ForeignEntry(path); !foreign.empty()) return foreign;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
#ifdef FS_IOC_GETFLAGS
  if (S_ISREG(info.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      int flags = 0;
      const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      ::close(fd);
      if (got && (flags & FS_IMMUTABLE_FL)) return "it is marked immutable (chattr +i)";
      if (got && (flags & FS_APPEND_FL)) return "it is marked append-only (chattr +a)";
    }
  }
#endif
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return {};
  const uid_t me = ::geteuid();
  // In a sticky folder only the file's owner, the folder's owner or root may rename over
  // or remove a file.
  if ((folder.st_mode & S_ISVTX) && me != 0 && me != info.st_uid && me != folder.st_uid)
    return "it belongs to another user in a folder where only a file's owner may replace it";
  return {};
}

std::string WhyNotReadable(const std::string& given) {
  const CasePath resolved = ResolveCase(given);
  if (!resolved.ambiguity.empty()) return resolved.ambiguity;
  if (std::string foreign = ForeignEntry(resolved.path); !foreign.empty()) return foreign;
  struct stat info {};
  if (::stat(resolved.path.c_str(), &info) != 0) return Reason(errno);
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  const int fd = ::open(resolved.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  ::close(fd);
  return {};
}

int RemoveLeftoverTemporaries(const std::string& given) {
  const std::string folder = OnDisk(given);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  const std::string prefix = kTempPrefix;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
    // A command's output may be written here too, by a run that holds no lock of ours.
    if (name.rfind(kOutputTempPrefix, 0) == 0 && !IsDeadOutputTemporary(path)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

namespace {

// The modification and status change times of a folder, in nanoseconds: creating or
// removing an entry in it changes both.
bool FolderTimes(const std::string& folder, int64_t& modified, int64_t& changed) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  changed = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, int wait_ms, LockMode mode)
    : m_path(OnDisk(folder + (folder.ends_with('/') ? "" : "/")) + kLockName), m_folder(OnDisk(folder)) {
  if (const std::string foreign = ForeignEntry(m_path); !foreign.empty())
    throw Failure("Could not create the lock file \"" + m_path + "\": " + foreign);
  const bool shared = mode == LockMode::Shared;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Never through a link, nor on a pipe or a device: whoever can write in the folder
    // could otherwise make us create or open any file they choose. Readable by those
    // who may read the folder, so that they can take a shared lock on it.
    const int fd = ::open(
        m_path.c_str(), (shared ? O_RDONLY : O_RDWR) | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0 && errno == ELOOP) throw Failure("The lock file \"" + m_path + "\" is a link; remove it and try again.");
    if (fd < 0 && shared && (errno == EACCES || errno == EROFS || errno == EPERM) && NoFileThere(m_path)) {
      // A folder this process cannot write into: no change of its own can run here, and
      // no one else's holds it now. The folder's times, taken before the second look,
      // tell whether one begins (or comes and goes) while it is read.
      if (FolderTimes(m_folder, m_folder_modified, m_folder_changed) && NoFileThere(m_path)) {
        m_unlocked = true;
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) return;
      continue;  // a change took the lock meanwhile: wait for it as for any holder
    }
    if (fd < 0) Fail(shared ? "Could not open the lock file" : "Could not create the lock file", m_path, errno);
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      throw Failure("The lock file \"" + m_path + "\" is not a plain file; remove it and try again.");
    }
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) {
      // The holder before us removes the file as it lets go; a lock on the removed file
      // keeps no one out, so take it again on the file that is there now.
      struct stat now {};
      if (::lstat(m_path.c_str(), &now) == 0 && held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
        m_fd = fd;
        m_shared = shared;
        return;
      }
      ::close(fd);
      continue;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK && err != EINTR) Fail("Could not lock", m_path, err);
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FolderLock::~FolderLock() {
  if (m_fd < 0) return;
  // A reader removes the file only as its last holder: while another holds it, a lock
  // on a new file would keep no one out. Whether it is the last is known only by taking
  // it exclusively, which fails while anyone else holds it.
  if (!m_shared || ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat held {
    }, now{};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev)
      ::unlink(m_path.c_str());
  }
  ::close(m_fd);
}

bool FolderLock::Undisturbed() const {
  if (!m_unlocked) return true;
  int64_t modified = 0, changed = 0;
  return FolderTimes(m_folder, modified, changed) && modified == m_folder_modified && changed == m_folder_changed &&
         NoFileThere(m_path);
}

}  // namespace vornak

namespace vornak {
namespace {

std::string FolderOfFile(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

}  // namespace

std::string ExecutableFileFolder() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return FolderOfFile(path);
}

std::string ExecutableFolder() {
#ifdef __linux__
  // Worked out once, before anything can change the current folder or the user.
  static const std::string folder = [] {
    const std::string file_folder = ExecutableFileFolder();
    // The name execve was given: a link keeps its own folder there, where
    // /proc/self/exe names the file the link leads to.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return file_folder;
    const std::string path = started;
    // Only while that name still leads to this program: a name replaced since the
    // start is not where the program is.
    struct stat by_name {}, running {};
    if (::stat(path.c_str(), &by_name) != 0 || ::stat("/proc/self/exe", &running) != 0 ||
        by_name.st_dev != running.st_dev || by_name.st_ino != running.st_ino)
      return file_folder;
    // A relative name ("./vornak", "../sim/vornak") is from the current folder; the
    // folder's own spelling is kept otherwise.
    const std::string folder = FolderOfFile(path);
    const bool plain = path.front() == '/' && path.find("/./") == std::string::npos &&
                       path.find("/../") == std::string::npos;
    if (plain) return folder;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::canonical(folder, ec);
    return ec ? file_folder : whole.string();
  }();
  return folder;
#else
  return ExecutableFileFolder();
#endif
}
}  // namespace vornak

namespace vornak {
bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
}  // namespace vornak

namespace vornak {
bool IsOwnFolder(const std::string& path) {
  struct stat folder {};
  return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid();
}

std::string MakePrivateFolder(const std::string& folder, const std::string& prefix) {
  std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("Cannot make a temporary folder in", folder, errno);
  return pattern;
}

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

long UtcOffsetSeconds(std::time_t seconds) { return LocalTimeOf(seconds).tm_gmtoff; }
}  // namespace vornak

namespace vornak::platform_detail {
bool IsDirectoryFollowingLinks(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace vornak::platform_detail
