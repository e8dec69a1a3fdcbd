#pragma once
// Windows only: the program's names are UTF-8, and Windows sees them only as UTF-16 through
// the wide (...W) functions; a UTF-8 name through an ...A call would come out as its code
// page's characters. Included by the platform's *_windows.cpp files alone.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h names DeleteFile (and others) as macros for their ...A/...W forms; the project
// has a DeleteFile of its own.
#undef DeleteFile
#undef CopyFile
#undef MoveFile

#include <string>
#include <string_view>

namespace vornak::windows {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// `path` for the wide file functions: separators made backslashes, made absolute and given
// the \\?\ prefix (\\?\UNC\ for a share), so that a path longer than MAX_PATH (260
// characters) works whatever the system's long-path setting.
std::wstring WidePath(const std::string& path);

// The system's text for a GetLastError() code, in UTF-8, without its closing line end.
std::string SystemReason(DWORD error);

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return m_h; }
  bool Valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
  HANDLE Release() {
    HANDLE h = m_h;
    m_h = INVALID_HANDLE_VALUE;
    return h;
  }
  bool Close() {
    if (!Valid()) return true;
    const bool closed = CloseHandle(m_h) != 0;
    m_h = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE m_h;
};

// The programs that hold `path` open, as the Restart Manager names them ("" when it cannot say).
std::string ProgramsHolding(const std::string& path);

}  // namespace vornak::windows
