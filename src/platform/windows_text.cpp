/*
 * Carries text and paths between the program's UTF-8 and Windows' UTF-16, and asks the system to
 * explain errors and open files. The other functions rest on the two conversions: a path is
 * widened before it is made absolute and prefixed, and system text is narrowed before it is
 * returned. Nothing is kept between calls, and what the system allocates or opens for a call is
 * released before it returns.
 */
#include "platform/windows_text.h"

#include <restartmanager.h>

#include <vector>

namespace vornak::windows {

// The first call measures, the second fills. The length is passed explicitly, so no terminating
// NUL is counted or written. Empty text returns early because the API treats a length of 0 as an
// error. With flags 0, invalid UTF-8 becomes U+FFFD instead of failing.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::wstring WidePath(const std::string& path) {
  std::wstring given = Wide(path);
  if (given.empty()) return given;
  // Windows takes a path with this prefix literally, so it is passed on untouched, forward slashes
  // included.
  if (given.starts_with(L"\\\\?\\")) return given;
  for (wchar_t& c : given)
    if (c == L'/') c = L'\\';
  // A device name ("NUL", "CON") or "\\.\" stays as it is: it is no file.
  if (given.starts_with(L"\\\\.\\")) return given;
  // Asked without a buffer, the call returns the size including the terminating NUL; with one that
  // is large enough, the length without it. For C:\a that is 5, then 4. A second result not below
  // the first means the path no longer fits, as when the current directory changed in between, and
  // the given form is used.
  const DWORD need = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (need == 0) return given;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(given.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return given;
  full.resize(got);
  // A trailing separator of a folder asked for as such is kept by GetFullPathNameW.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  // C:\sim\a.wav becomes \\?\C:\sim\a.wav. The prefix turns off Windows' own clean-up of the path,
  // so slashes and relative parts had to be resolved before this point.
  if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
  return full;
}

std::string SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Without a system text the number itself is given, such as "error 5".
  std::string reason = n && text ? Utf8(std::wstring_view(text, n)) : "error " + std::to_string(error);
  if (text) LocalFree(text);
  // System messages end in a full stop and a line break; both go, so that the reason can stand
  // inside a longer sentence.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.'))
    reason.pop_back();
  return reason;
}

std::string ProgramsHolding(const std::string& path) {
  DWORD session = 0;
  wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
  if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return {};
  std::string names;
  const std::wstring wide = WidePath(path);
  LPCWSTR files[] = {wide.c_str()};
  if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    UINT needed = 0, count = 0;
    DWORD reasons = 0;
    std::vector<RM_PROCESS_INFO> info;
    DWORD result = ERROR_MORE_DATA;
    // The first round passes no buffer and only learns the size: with two holders it returns
    // ERROR_MORE_DATA and `needed` 2, and the second round has room for both. More programs may
    // open the file in between, hence further rounds, but at most four in all.
    for (int attempt = 0; attempt < 4 && result == ERROR_MORE_DATA; ++attempt) {
      info.resize(needed);
      count = needed;
      result = RmGetList(session, &needed, &count, info.empty() ? nullptr : info.data(), &reasons);
      if (result == ERROR_SUCCESS) break;
    }
    if (result == ERROR_SUCCESS)
      for (UINT i = 0; i < count; ++i) {
        const std::string name = Utf8(info[i].strAppName);
        if (name.empty()) continue;
        if (!names.empty()) names += ", ";
        names += name;
      }
  }
  // Reached whether or not the query worked, since every session started must be ended.
  RmEndSession(session);
  return names;
}

}  // namespace vornak::windows
