#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/platform_detail.h"
#include "platform/windows_text.h"

// Windows keeps a file that is open without FILE_SHARE_DELETE from being removed or
// renamed by anyone else: the writer's handle marks a temporary output that is alive, as
// the lock does on Linux.
namespace vornak {
using namespace platform_detail;
using windows::Handle;
using windows::SystemReason;
using windows::WidePath;

namespace {
DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
}  // namespace

std::string WhyNotAnOutputFile(const std::string& path) {
  if (path.empty() || IsPathSeparator(path.back())) return "it names no file";
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};  // a new name, or a folder that is not there: the open says
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    Handle target(CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return target.Valid() ? "it is a link, which an output never writes through or replaces"
                          : "it is a link to nothing, which an output never replaces";
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "it is a device";
  if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
  return {};
}

OutputFile::OutputFile(const std::string& path) : m_path(path) {
  if (const std::string why = WhyNotAnOutputFile(path); !why.empty()) CannotWrite(path, why);
  RemoveDeadOutputTemporaries(FolderPart(path));
  for (int attempt = 0;; ++attempt) {
    m_temp = TemporaryNameBeside(path, kOutputTempPrefix);
    // Shared for reading alone: no one else removes or renames it while it is written.
    HANDLE h = CreateFileW(WidePath(m_temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS && attempt < 8) continue;
      CannotWrite(path, SystemReason(error));
    }
    // A C descriptor over the handle, for libraries that write to a descriptor.
    m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDWR);
    if (m_fd < 0) {
      CloseHandle(h);
      DeleteFileW(WidePath(m_temp).c_str());
      CannotWrite(path, "no descriptor could be made for its temporary file");
    }
    break;
  }
}

OutputFile::~OutputFile() {
  if (m_fd < 0) return;
  if (!m_committed) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(HandleOf(m_fd), FileDispositionInfo, &dispose, sizeof dispose);
  }
  _close(m_fd);
}

void OutputFile::Write(std::string_view bytes) {
  const HANDLE h = HandleOf(m_fd);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) CannotWrite(m_path, SystemReason(GetLastError()));
    bytes.remove_prefix(written);
  }
}

void OutputFile::Commit() {
  const HANDLE h = HandleOf(m_fd);
  if (!FlushFileBuffers(h)) CannotWrite(m_path, SystemReason(GetLastError()));
  // A device or a link that took the output's place while it was written is not replaced either.
  if (const std::string why = WhyNotAnOutputFile(m_path); !why.empty()) CannotWrite(m_path, why);
  // Renamed through the writer's own handle, so the file is never unheld on its way.
  const std::wstring target = WidePath(m_path);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  rename->FileName[target.size()] = L'\0';
  if (!SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    const DWORD error = GetLastError();
    const std::string programs = windows::ProgramsHolding(m_path);
    CannotWrite(m_path, programs.empty() ? SystemReason(error) : "it is open in " + programs);
  }
  m_committed = true;
  _close(m_fd);
  m_fd = -1;
}

bool IsDeadOutputTemporary(const std::string& path) {
  if (!IsOutputTemporaryName(BaseName(path))) return false;
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  // Its writer shares no deletion: while it lives, this open fails.
  Handle h(CreateFileW(WidePath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return h.Valid();
}

int RemoveDeadOutputTemporaries(const std::string& given) {
  std::string folder = given.empty() ? "." : given;
  if (!IsPathSeparator(folder.back())) folder += '\\';
  int removed = 0;
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(WidePath(folder + ".vornak-tmp-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::string path = folder + windows::Utf8(entry.cFileName);
    if (IsDeadOutputTemporary(path) && DeleteFileW(WidePath(path).c_str())) ++removed;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return removed;
}

}  // namespace vornak
