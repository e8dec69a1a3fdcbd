#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vornak {

// The platform's path separator; paths are built by plain concatenation.
#ifdef _WIN32
inline constexpr const char* kSep = "\\";
#else
inline constexpr const char* kSep = "/";
#endif

// A character that separates path components: the slash everywhere, the backslash on Windows too.
inline constexpr bool IsPathSeparator(char c) { return c == '/' || (kSep[0] == '\\' && c == '\\'); }

// How many characters of `path` name its root, its separator included: the leading slash on
// Linux; on Windows a drive letter and colon, a server and share, or a leading separator,
// after a long-path prefix if there is one. 0 for a relative path.
size_t PathRootLength(const std::string& path);

// The folder part of `path` with its closing separator (either kind); "." when it has none.
std::string FolderOf(const std::string& path);

// A fresh name for a temporary file beside `path` in its folder: `prefix`, a random part
// and the file's own name.
std::string TemporaryNameBeside(const std::string& path, const std::string& prefix);

// `text` between double quotes, as a message names a path or a value.
std::string Quoted(const std::string& text);

// Every function here takes a path as the catalog spells it and resolves each
// component case-insensitively where the exact name is missing (ResolveCase), as
// Windows would: an existing file is read, replaced or deleted under its own name, a
// new one is created with the given name inside the folders' real spelling. Where
// several entries differ only in case and none is exact, a look finds nothing and a
// read or a change throws Failure naming them.

// `path` as the file system spells it (unchanged from the first missing component).
std::string SpelledOnDisk(const std::string& path);

// Run as root, the first folder or link on `path`, or on the path a link there leads to,
// that belongs to another user, named with its owner and what to do: that user could swap
// or point it at anything, so root reads and writes through none. Empty when there is none,
// when not run as root, and on Windows. The functions here that read or change a file
// refuse such a path; the looks report it (WhyNotReadable, WhyNotReplaceable).
std::string ForeignEntry(const std::string& path);

// The text naming the entries that differ only in case, when one component of `path`
// has several and none exact; empty otherwise.
std::string CaseAmbiguity(const std::string& path);

// True when a directory search for `path` finds a plain file: a folder does not
// count, nor a hidden file (a system or hidden mark on Windows; a name starting
// with a dot elsewhere).
bool FileExists(const std::string& path);

bool DirectoryExists(const std::string& path);

// `path` (UTF-8) for std::filesystem, and back: a plain std::string would be taken in the
// system's code page on Windows. (Long paths and links are this file's functions' business;
// std::filesystem serves listings and looks.)
std::filesystem::path FileSystemPath(const std::string& path);
std::string PathText(const std::filesystem::path& path);

// Whole file as bytes. Throws Failure naming the file and the system's reason.
std::string ReadFileBytes(const std::string& path);

// Hands the file to `take` piece by piece through a small buffer, so a caller that
// does not keep the bytes (a hash, a read-through test) needs no memory for them.
// Throws Failure as ReadFileBytes does.
void ReadFileChunks(const std::string& path, const std::function<void(std::string_view)>& take);

// A regular file open for reading at any offset (an archive reader seeks to its end and
// back), never read whole. Throws Failure as ReadFileBytes does.
class FileReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  uint64_t Size() const { return m_size; }
  // Up to `length` bytes at `offset` into `buffer`; fewer only at the end of the file.
  size_t ReadAt(uint64_t offset, char* buffer, size_t length);

 private:
  std::string m_path;
  uint64_t m_size = 0;
  int m_fd = -1;
  void* m_stream = nullptr;  // where the platform reads through a stream
};

// Writes `bytes` to a hidden temporary file in the same folder, flushes it to disk
// and renames it over `path`, so a crash leaves the old file or the new one, never
// a truncated one. Throws Failure naming the file and the system's reason; the old
// file is then untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Copies `from` over `to` the same way (the target is replaced atomically). `mode`
// (permission bits), when given, is the new file's mode whatever stood there before.
//
// Without a mode, a file that replaces a file keeps its permission bits, one that replaces
// a link to a file takes that file's (with the owner's write bit, so it stays replaceable),
// never setuid, setgid or sticky; and root's keeps the owner and group of what it replaces.
void CopyFileAtomically(const std::string& from, const std::string& to, int mode = -1);

// Deletes a file. Throws Failure naming the file and the system's reason.
void DeleteFile(const std::string& path);

// The prefix of the temporary files that WriteFileAtomically leaves behind if the
// process is killed; they are hidden, so FileExists never picks them up.
inline constexpr const char* kTempPrefix = ".vornak-tmp-";

// True when there is no file at `path` to read: nothing at all, or a link to nothing or
// to itself. The backup records such a path as absent, and the install replaces it.
bool NoFileThere(const std::string& path);

// True when `path` itself is a symbolic link, whatever it points to (or not).
bool IsLink(const std::string& path);

// True when `path` itself is a folder (a link to one is not).
bool IsFolderEntry(const std::string& path);

// Creates and removes a temporary file in `folder` (ends with a separator), as a
// rewrite there would. Throws Failure naming the folder and the reason.
void ProbeFolderWritable(const std::string& folder);

// Opens `path` for reading and gives its size in bytes. Throws Failure.
uint64_t OpenableFileSize(const std::string& path);

// Reads `path` to its end through a small buffer, keeping nothing. Throws Failure.
void ReadThrough(const std::string& path);

// The file system `folder` is on and the bytes an unprivileged writer may still use
// there. Throws Failure.
struct FolderSpace {
  uint64_t device = 0;
  uint64_t free_bytes = 0;
  uint64_t block = 4096;  // the file system's allocation unit: a file takes whole ones
};

// Why the file at `path` cannot be replaced or deleted by this process though its folder
// can be written into: it is immutable or append-only, or it stands in a sticky folder
// (such as /tmp) that belongs to someone else and is not the caller's own. Empty when
// nothing stands in the way, and when there is no file.
std::string WhyNotReplaceable(const std::string& path);

// True when `path` is a regular file (following links) that this process can open for
// reading; the reason it cannot, or "" when it can.
std::string WhyNotReadable(const std::string& path);
FolderSpace SpaceOf(const std::string& folder);

// Removes the temporary files (kTempPrefix) that a killed rewrite left in `folder`;
// the number removed. Only safe while no one else can be writing there.
int RemoveLeftoverTemporaries(const std::string& folder);

// The hidden lock file that keeps two installs into one simulator folder apart.
inline constexpr const char* kLockName = ".vornak-lock";

// Who may hold a FolderLock beside the holder: no one (a change), or other readers.
enum class LockMode { Exclusive, Shared };

// A lock on a folder (flock on kLockName in it; LockFileEx on Windows), held until
// destruction, which removes
// the lock file again when no one else holds it. Waits up to `wait_ms` for a holder that
// keeps it out: any other for an exclusive lock, an exclusive one for a shared lock. The
// lock file may be read by all who may read the folder, so those who can only read it
// take a shared lock too. A shared lock in a folder this process cannot write into,
// where no lock file is, takes none: no one can lock it out, and Undisturbed() says
// whether anyone began a change meanwhile.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int wait_ms, LockMode mode = LockMode::Exclusive);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when another holder kept the lock for the whole wait.
  bool Held() const { return m_fd >= 0 || m_unlocked; }
  // True unless the lock was taken without a lock file and the folder has been changed
  // since (the lock file of a change made or removed there among it).
  bool Undisturbed() const;

 private:
  std::string m_path;
  std::string m_folder;
  int m_fd = -1;
  bool m_shared = false;
  bool m_unlocked = false;  // shared, in a folder that cannot be written: no lock file
  int64_t m_folder_modified = 0, m_folder_changed = 0;
};

}  // namespace vornak

namespace vornak {
// The folder of the running executable as it was started, without a trailing separator:
// for a program started through a link, the link's folder, so that a link to the
// executable placed in the simulator folder makes that folder the program's.
std::string ExecutableFolder();
// The folder of the executable's file itself, links followed: where its modules are.
std::string ExecutableFileFolder();
}  // namespace vornak

namespace vornak {
// Whether standard output is a terminal, where binary output must not go.
bool StandardOutputIsTerminal();
// Whether standard error is a terminal, where a progress line may be redrawn in place.
bool StandardErrorIsTerminal();
}  // namespace vornak

namespace vornak {
// Whether `path` is a folder, not a link, that belongs to the user the program runs as.
bool IsOwnFolder(const std::string& path);

// Makes a new folder only this user may enter, named `prefix` and a random part, in
// `folder`; its path. Throws Failure naming `folder` and the reason.
std::string MakePrivateFolder(const std::string& folder, const std::string& prefix);

// `seconds` in the local time zone in force then.
std::tm LocalTimeOf(std::time_t seconds);
// How far the local time zone was ahead of UTC at `seconds`, daylight saving included.
long UtcOffsetSeconds(std::time_t seconds);
}  // namespace vornak
