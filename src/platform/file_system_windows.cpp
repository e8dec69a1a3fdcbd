#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/platform_detail.h"
#include "platform/windows_text.h"

// Windows: every path reaches the system as UTF-16 through the wide functions (WidePath);
// a link is a reparse point (a symbolic link or a junction) and is refused or kept where
// a link is on Linux; the read-only attribute is what the permission bits are there.
namespace vornak {
using namespace platform_detail;
using windows::Handle;
using windows::SystemReason;
using windows::WidePath;

namespace {

[[noreturn]] void FailWin(const std::string& what, const std::string& path, DWORD error) {
  throw Failure(what + " \"" + path + "\": " + SystemReason(error));
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

bool IsReparse(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Opened for reading whatever others do with it meanwhile (the simulator may hold it).
HANDLE OpenForReading(const std::string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

// A disk file, not a folder, a pipe or a device.
Handle OpenRegularForReading(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Failure("Could not open \"" + path + "\": it is a folder");
  Handle h(OpenForReading(path));
  if (!h.Valid()) FailWin("Could not open", path, GetLastError());
  if (GetFileType(h.Get()) != FILE_TYPE_DISK)
    throw Failure("Could not open \"" + path + "\": it is not a regular file (a pipe or a device)");
  return Handle(h.Release());
}

bool WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The replace of a file another program holds open fails; a virus scanner holds a new
// file for a moment, so a short retry covers it, and what stays held is named.
constexpr int kHeldRetries = 20;
constexpr auto kHeldPause = std::chrono::milliseconds(50);

bool HeldError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED; }

std::string HeldText(const std::string& path) {
  const std::string programs = windows::ProgramsHolding(path);
  return programs.empty() ? "it is open in another program, which must close it first"
                          : "it is open in " + programs + ", which must close it first";
}

// `fill` writes the new bytes to the temporary file's handle; it returns 0 or the
// GetLastError() of the step that failed, with `what` set to its wording.
template <typename Fill>
void ReplaceAtomically(const std::string& path, Fill fill, int new_mode = -1) {
  const DWORD old = AttributesOf(path);
  const bool old_is_file = old != INVALID_FILE_ATTRIBUTES && !IsReparse(old) && !(old & FILE_ATTRIBUTE_DIRECTORY);
  // A file the user marked read-only stays as it is.
  if (old_is_file && (old & FILE_ATTRIBUTE_READONLY)) FailWin("Could not write", path, ERROR_ACCESS_DENIED);
  const std::string temp = TempNameFor(path);
  const std::wstring wide_temp = WidePath(temp);
  Handle h(CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) FailWin("Could not write", path, GetLastError());
  const auto give_up = [&](const char* what, DWORD error) {
    h.Close();
    DeleteFileW(wide_temp.c_str());
    FailWin(what, path, error);
  };
  const char* what = "Could not write";
  if (const DWORD error = fill(h.Get(), what); error != 0) give_up(what, error);
  if (!FlushFileBuffers(h.Get())) give_up("Could not write", GetLastError());
  if (!h.Close()) give_up("Could not write", GetLastError());
  // The owner's write bit is the read-only attribute's opposite; the other bits have none.
  if (new_mode >= 0 && (new_mode & 0200) == 0) SetFileAttributesW(wide_temp.c_str(), FILE_ATTRIBUTE_READONLY);
  // A link is replaced by the file, never written through: the rename replaces the
  // reparse point itself.
  const std::wstring wide_path = WidePath(path);
  DWORD error = 0;
  for (int attempt = 0; attempt <= kHeldRetries; ++attempt) {
    if (MoveFileExW(wide_temp.c_str(), wide_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    error = GetLastError();
    if (!HeldError(error)) break;
    std::this_thread::sleep_for(kHeldPause);
  }
  SetFileAttributesW(wide_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(wide_temp.c_str());
  if (HeldError(error) && old_is_file) throw Failure("Could not replace \"" + path + "\": " + HeldText(path));
  FailWin("Could not replace", path, error);
}

}  // namespace

// Windows has no root that works in other users' folders: nothing on a path is foreign.
std::string ForeignEntry(const std::string&) { return {}; }

namespace platform_detail {
bool IsVisiblePlainFile(const std::string& path) {
  const std::string base = BaseName(path);
  if (base.empty() || base[0] == '.') return false;
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  // A link counts when it leads to a file, as stat follows one on Linux.
  if (IsReparse(attributes)) {
    Handle h(OpenForReading(path));
    BY_HANDLE_FILE_INFORMATION info{};
    return h.Valid() && GetFileInformationByHandle(h.Get(), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  return true;
}
}  // namespace platform_detail

void ReadFileChunks(const std::string& given, const std::function<void(std::string_view)>& take) {
  const std::string path = OnDiskOrFail("Could not open", given);
  Handle h = OpenRegularForReading(path);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      FailWin("Could not read", path, GetLastError());
    if (n == 0) break;
    take({buffer.data(), n});
  }
}

// The handle is kept in m_stream: the reader reads at any offset, with no position of its own.
FileReader::FileReader(const std::string& given) : m_path(OnDiskOrFail("Could not open", given)) {
  Handle h = OpenRegularForReading(m_path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.Get(), &size)) FailWin("Could not read", m_path, GetLastError());
  m_size = static_cast<uint64_t>(size.QuadPart);
  m_stream = h.Release();
}

FileReader::~FileReader() { CloseHandle(static_cast<HANDLE>(m_stream)); }

size_t FileReader::ReadAt(uint64_t offset, char* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    OVERLAPPED at{};
    const uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(m_stream), buffer + done, chunk, &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      FailWin("Could not read", m_path, error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void WriteFileAtomically(const std::string& given, std::string_view bytes) {
  ReplaceAtomically(OnDiskOrFail("Could not write", given), [&](HANDLE h, const char*&) -> DWORD {
    return WriteAll(h, bytes.data(), bytes.size()) ? 0 : GetLastError();
  });
}

void CopyFileAtomically(const std::string& given_from, const std::string& given_to, int new_mode) {
  const std::string from = OnDiskOrFail("Could not open", given_from);
  const std::string to = OnDiskOrFail("Could not write", given_to);
  Handle in = OpenRegularForReading(from);
  ReplaceAtomically(
      to,
      [&](HANDLE out, const char*& what) -> DWORD {
        std::vector<char> buffer(1 << 16);
        for (;;) {
          DWORD n = 0;
          if (!ReadFile(in.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            what = "Could not read the recording for";
            return GetLastError();
          }
          if (n == 0) return 0;
          if (!WriteAll(out, buffer.data(), n)) return GetLastError();
        }
      },
      new_mode);
}

void DeleteFile(const std::string& given) {
  const std::string path = OnDiskOrFail("Could not delete", given);
  const std::wstring wide = WidePath(path);
  DWORD error = 0;
  for (int attempt = 0; attempt <= kHeldRetries; ++attempt) {
    if (DeleteFileW(wide.c_str())) return;
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) break;
    std::this_thread::sleep_for(kHeldPause);
  }
  if (error == ERROR_SHARING_VIOLATION) throw Failure("Could not delete \"" + path + "\": " + HeldText(path));
  FailWin("Could not delete", path, error);
}

bool NoFileThere(const std::string& given) {
  const std::string path = OnDisk(given);
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError());
  if (!IsReparse(attributes)) return false;
  Handle h(OpenForReading(path, FILE_FLAG_BACKUP_SEMANTICS));
  if (h.Valid()) return false;
  const DWORD error = GetLastError();
  return IsMissing(error) || error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_INVALID_NAME;
}

bool IsLink(const std::string& path) { return IsReparse(AttributesOf(OnDisk(path))); }

bool IsFolderEntry(const std::string& path) {
  const DWORD attributes = AttributesOf(OnDisk(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsReparse(attributes);
}

void ProbeFolderWritable(const std::string& folder) {
  const std::string temp = TempNameFor(OnDiskOrFail("Could not create a file in the folder", folder) + "probe");
  const std::wstring wide = WidePath(temp);
  Handle h(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) FailWin("Could not create a file in the folder", folder, GetLastError());
  h.Close();
  if (!DeleteFileW(wide.c_str())) FailWin("Could not remove a file from the folder", folder, GetLastError());
}

uint64_t OpenableFileSize(const std::string& given) {
  const std::string path = OnDiskOrFail("Could not open", given);
  Handle h = OpenRegularForReading(path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.Get(), &size)) FailWin("Could not read", path, GetLastError());
  return static_cast<uint64_t>(size.QuadPart);
}

FolderSpace SpaceOf(const std::string& given) {
  const std::string folder = OnDisk(given);
  const std::wstring wide = WidePath(folder);
  ULARGE_INTEGER available{}, total{}, free_total{};
  if (!GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &free_total))
    FailWin("Could not look at the free space of", folder, GetLastError());
  FolderSpace space;
  space.free_bytes = available.QuadPart;
  // The volume's serial number tells two folders on one volume from two volumes: from a
  // handle on the folder, which needs no access to the volume itself.
  Handle dir(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (dir.Valid() && GetFileInformationByHandle(dir.Get(), &info)) space.device = info.dwVolumeSerialNumber;
  wchar_t volume[MAX_PATH + 1] = {};
  if (GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) {
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (GetDiskFreeSpaceW(volume, &sectors, &bytes, &free_clusters, &clusters) && sectors * bytes > 0)
      space.block = uint64_t{sectors} * bytes;
  }
  return space;
}

// Nothing like chattr's immutable mark nor sticky folders on Windows: another program's
// open handle is what keeps a file from being replaced there.
std::string WhyNotReplaceable(const std::string& given) {
  const std::string path = OnDisk(given);
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || IsReparse(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return {};
  // The read-only attribute is the callers' own test of the mode, as on Linux.
  // The replace needs every handle open on the file to allow its deletion: asking for
  // that access is what the rename will ask.
  const std::wstring wide = WidePath(path);
  for (int attempt = 0;; ++attempt) {
    Handle h(CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.Valid()) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return {};
    if (attempt >= kHeldRetries) return HeldText(path);
    std::this_thread::sleep_for(kHeldPause);
  }
}

std::string WhyNotReadable(const std::string& given) {
  const CasePath resolved = ResolveCase(given);
  if (!resolved.ambiguity.empty()) return resolved.ambiguity;
  const DWORD attributes = AttributesOf(resolved.path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return SystemReason(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is not a regular file";
  Handle h(OpenForReading(resolved.path));
  if (!h.Valid()) return SystemReason(GetLastError());
  if (GetFileType(h.Get()) != FILE_TYPE_DISK) return "it is not a regular file";
  return {};
}

int RemoveLeftoverTemporaries(const std::string& given) {
  const std::string folder = OnDisk(given);
  const std::string base = folder + (folder.ends_with('/') || folder.ends_with('\\') ? "" : "\\");
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(WidePath(base + kTempPrefix + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::string name = windows::Utf8(entry.cFileName);
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string path = base + name;
    // A command's output may be written here too, by a run that holds no lock of ours.
    if (name.rfind(kOutputTempPrefix, 0) == 0 && !IsDeadOutputTemporary(path)) continue;
    if (DeleteFileW(WidePath(path).c_str())) ++removed;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return removed;
}

namespace {
bool DeletePending(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}
}  // namespace

FolderLock::FolderLock(const std::string& folder, int wait_ms, LockMode mode)
    : m_path(OnDisk(folder + (folder.ends_with('/') || folder.ends_with('\\') ? "" : "\\")) + kLockName),
      m_folder(folder) {
  const bool shared = mode == LockMode::Shared;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const std::wstring wide = WidePath(m_path);
  for (;;) {
    // Never through a link: whoever can write in the folder could otherwise make us
    // create or open any file they choose.
    // DELETE: the holder removes the file as it lets go (a reader only as the last holder).
    // A reader asks for no write access, and goes without DELETE where it may not
    // remove the file, so one who may only read the folder shares it.
    const auto open = [&](DWORD access) {
      return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE opened = open(shared ? GENERIC_READ | DELETE : GENERIC_READ | GENERIC_WRITE | DELETE);
    if (opened == INVALID_HANDLE_VALUE && shared && GetLastError() == ERROR_ACCESS_DENIED)
      opened = open(GENERIC_READ);
    Handle h(opened);
    if (!h.Valid()) {
      const DWORD error = GetLastError();
      // A folder this process cannot write into, where no change holds the lock.
      if (shared && error == ERROR_ACCESS_DENIED && NoFileThere(m_path)) {
        m_unlocked = true;
        return;
      }
      // The holder before us is removing the file as it lets go.
      if (error != ERROR_ACCESS_DENIED || std::chrono::steady_clock::now() >= deadline)
        FailWin("Could not create the lock file", m_path, error);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      throw Failure("The lock file \"" + m_path + "\" is a link; remove it and try again.");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || GetFileType(h.Get()) != FILE_TYPE_DISK)
      throw Failure("The lock file \"" + m_path + "\" is not a plain file; remove it and try again.");
    OVERLAPPED at{};
    if (LockFileEx(h.Get(), (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      // A lock on the file the holder before us is removing keeps no one out.
      if (!DeletePending(h.Get())) {
        m_fd = static_cast<int>(reinterpret_cast<intptr_t>(h.Release()));
        m_shared = shared;
        return;
      }
      continue;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) FailWin("Could not lock", m_path, error);
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FolderLock::~FolderLock() {
  if (m_fd < 0) return;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_fd));
  OVERLAPPED at{};
  // A reader leaves the file to the others while anyone else holds it; whether it is the
  // last is known only by taking it exclusively, which fails while anyone else holds it.
  // A reader whose handle has no DELETE access leaves it to the next change.
  if (m_shared) {
    UnlockFileEx(h, 0, 1, 0, &at);
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      CloseHandle(h);
      return;
    }
  }
  // Removed while still held, so no one takes a lock on a file that is going away.
  FILE_DISPOSITION_INFO dispose{TRUE};
  SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
}

bool FolderLock::Undisturbed() const { return !m_unlocked || NoFileThere(m_path); }

namespace {
std::string ModuleFileName() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (buffer.starts_with(L"\\\\?\\UNC\\")) buffer = L"\\\\" + buffer.substr(8);
  else if (buffer.starts_with(L"\\\\?\\")) buffer = buffer.substr(4);
  return windows::Utf8(buffer);
}
}  // namespace

std::string ExecutableFileFolder() {
  const std::string path = ModuleFileName();
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// A shortcut (.lnk) to the program starts it from its own folder: the folder of the file.
std::string ExecutableFolder() { return ExecutableFileFolder(); }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A user's folders are their own on Windows (no root runs in them): a folder that is no
// link will do.
bool IsOwnFolder(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsReparse(attributes);
}

// In the user's own temporary folder, which other users cannot enter.
std::string MakePrivateFolder(const std::string& folder, const std::string& prefix) {
  const std::string base = folder + (IsPathSeparator(folder.empty() ? '\\' : folder.back()) ? "" : "\\");
  for (int attempt = 0;; ++attempt) {
    const std::string made = TemporaryNameBeside(base + "x", prefix);
    if (CreateDirectoryW(WidePath(made).c_str(), nullptr)) return made;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS || attempt > 8) FailWin("Cannot make a temporary folder in", folder, error);
  }
}

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

long UtcOffsetSeconds(std::time_t seconds) {
  std::tm local = LocalTimeOf(seconds);
  // The local calendar time read as UTC, less the moment itself.
  return static_cast<long>(_mkgmtime(&local) - seconds);
}

}  // namespace vornak

namespace vornak::platform_detail {
bool IsDirectoryFollowingLinks(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace vornak::platform_detail
