/*
 * Lists a folder as a set of entry stamps, and reads or deletes one file by its exact path. Text
 * is UTF-8 outside and wide at each system call, so paths go through WidePath and found names come
 * back through Utf8. A folder or file that is already gone is a normal result when listing or
 * deleting, but a Failure when reading.
 */
#include <vector>

#include "platform/entry_stamps.h"
#include "platform/failure.h"
#include "platform/windows_text.h"

namespace vornak {
using windows::Handle;
using windows::SystemReason;
using windows::WidePath;

namespace {
// FILETIME counts 100 ns ticks from 1601, not 1970: a high part of 1 and a low part of 0 are
// 4294967296 ticks, or 429496729600 ns.
int64_t Nanoseconds(const FILETIME& t) {
  return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) * 100);
}
}  // namespace

// From one directory search: no status change time and no file id (0), but the read-only
// attribute stands in the status change's place, as a change of it is a change of mode.
std::vector<EntryStamp> StampsIn(const std::string& folder) {
  std::vector<EntryStamp> stamps;
  std::string pattern = folder;
  // Without the separator, "C:\sim" would become "C:\sim*" and match its siblings instead of its
  // contents.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return stamps;
    throw Failure("Could not list the folder \"" + folder + "\": " + SystemReason(error));
  }
  do {
    EntryStamp stamp;
    stamp.name = windows::Utf8(entry.cFileName);
    // In a do-while, continue goes to the condition, so the search still advances.
    if (stamp.name == "." || stamp.name == "..") continue;
    stamp.regular = !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (stamp.regular) {
      stamp.size = uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow;
      stamp.modified = Nanoseconds(entry.ftLastWriteTime);
      stamp.changed = entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    }
    stamps.push_back(std::move(stamp));
  } while (FindNextFileW(find, &entry));
  // Taken before FindClose, which may overwrite it; only this code tells the end of the listing
  // from a search that broke off.
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) throw Failure("Could not list the folder \"" + folder + "\": " + SystemReason(error));
  return stamps;
}

std::string ReadExactFile(const std::string& path) {
  // Opens a link itself, not its target, so the attribute check below can refuse it. Full sharing
  // lets others write, rename or delete the file meanwhile.
  Handle h(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.Valid()) throw Failure("Could not open \"" + path + "\": " + SystemReason(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      GetFileType(h.Get()) != FILE_TYPE_DISK)
    throw Failure("Could not open \"" + path + "\": it is not a regular file");
  std::string bytes;
  // Only a reservation: the loop reads until a read yields 0 bytes, whatever size was reported.
  bytes.reserve(size_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      throw Failure("Could not read \"" + path + "\": " + SystemReason(GetLastError()));
    if (n == 0) break;
    bytes.append(buffer.data(), n);
  }
  return bytes;
}

void RemoveExactFile(const std::string& path) {
  if (DeleteFileW(WidePath(path).c_str())) return;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    throw Failure("Could not delete \"" + path + "\": " + SystemReason(error));
}

}  // namespace vornak
