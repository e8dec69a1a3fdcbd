/*
 * Answers questions about descriptors, modules and window messages through the C runtime and
 * Win32. The functions keep no state between calls, and what has no Windows counterpart gets a
 * fixed answer.
 */
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string_view>

#include "platform/process.h"
#include "platform/windows_text.h"

namespace vornak {

bool ReserveStandardStreamIfClosed(int fd) {
  if (_get_osfhandle(fd) != -1) return false;
  const int opened = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  // _open takes the lowest free number, which may not be `fd`; _dup2 then puts the null device on
  // `fd` itself and the spare is closed.
  if (opened >= 0 && opened != fd) {
    _dup2(opened, fd);
    _close(opened);
  }
  return true;
}

bool DescriptorIsTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

long WriteDescriptor(int fd, const char* data, size_t size) {
  // _write returns its count as an int, so one call takes at most 1 GiB: of 3 GiB asked for, the
  // result is 1 GiB or less and the caller must send the rest.
  const int chunk = static_cast<int>(size > (1u << 30) ? (1u << 30) : size);
  return _write(fd, data, static_cast<unsigned>(chunk));
}

const char* const kModuleSuffix = ".dll";

void* LoadModuleEntry(const std::string& path, const char* entry, std::string& why, bool& missing_entry) {
  missing_entry = false;
  // The module's own DLLs are looked for beside it first.
  HMODULE module = LoadLibraryExW(windows::WidePath(path).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) {
    why = windows::SystemReason(GetLastError());
    return nullptr;
  }
  if (FARPROC address = GetProcAddress(module, entry)) return reinterpret_cast<void*>(address);
  missing_entry = true;
  why.clear();
  return nullptr;
}

bool WindowSystemAvailable() { return true; }

bool IsTitleBarDragStart(const char* event_type, const void* message) {
  const auto* msg = static_cast<const MSG*>(message);
  // The pointer is read as a MSG only once the type matches and it is not null; `event_type`
  // itself must not be null.
  return std::string_view(event_type) == "windows_generic_MSG" && msg && msg->message == WM_NCLBUTTONDOWN &&
         msg->wParam == HTCAPTION;
}

int WatchEndSignals() { return -1; }

}  // namespace vornak
