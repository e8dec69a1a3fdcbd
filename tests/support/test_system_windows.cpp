#include "platform/windows_text.h"

#include <cstdlib>
#include <stdexcept>

#include "test_system.h"

namespace vornak::test {
namespace {
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The explicit byte count keeps a terminator out of n: the 6 bytes of "é.wav" give 5. An empty
  // string has returned already, as a length of 0 makes this call fail.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}
// Long-path form, as the program's own files use it.
std::wstring Long(const std::string& path) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.starts_with(L"\\\\?\\")) return wide;
  wchar_t full[32768];
  const DWORD n = GetFullPathNameW(wide.c_str(), 32768, full, nullptr);
  // A result of 0 is a failure and one of 32768 or more a buffer too small; both fall back to the
  // path without the prefix.
  return n > 0 && n < 32768 ? L"\\\\?\\" + std::wstring(full, n) : wide;
}
}  // namespace

void SetEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// An empty value removes the variable on Windows.
void UnsetEnv(const char* name) { _putenv_s(name, ""); }

bool MakeFifo(const std::string&) { return false; }
bool SetImmutable(const std::string&, bool) { return false; }
bool RunningAsRoot() { return false; }

uint64_t FreeBytes(const std::string& path) {
  ULARGE_INTEGER available{};
  return GetDiskFreeSpaceExW(Wide(path).c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

void MakeReadOnly(const std::string& path) { SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY); }

std::string ReasonText(Reason reason) {
  switch (reason) {
    case Reason::kDenied: return windows::SystemReason(ERROR_ACCESS_DENIED);
    case Reason::kNoSuchFile: return windows::SystemReason(ERROR_FILE_NOT_FOUND);
    case Reason::kNoSuchFolder: return windows::SystemReason(ERROR_PATH_NOT_FOUND);
    default: return "it is a folder";
  }
}

void MakeFolders(const std::string& path) {
  const std::wstring full = Long(path);
  // Each folder from the drive's root down ("\\?\C:\" is 7 characters).
  for (size_t at = full.find(L'\\', 7); ; at = full.find(L'\\', at + 1)) {
    // An existing folder makes this call fail harmlessly, so the result is ignored. For C:/a/b the
    // calls make \\?\C:\a, then, with `at` at npos, the whole path.
    CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
    if (at == std::wstring::npos) break;
  }
}

intptr_t HoldOpen(const std::string& path) {
  // Sharing only reads stops others from writing, deleting or renaming the file until the handle
  // is closed.
  HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}
void CloseHeld(intptr_t held) {
  if (held != -1) CloseHandle(reinterpret_cast<HANDLE>(held));
}
bool HeldFilesCannotBeReplaced() { return true; }

namespace {
// A path CMake wrote for the cross build is a POSIX one; Wine shows the POSIX root as Z:.
std::wstring ProgramPath(const std::string& path) {
  std::wstring wide = Wide(path.starts_with("/") ? "Z:" + path : path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}
// Quotes one argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Doubled so that a trailing backslash does not escape the closing quote.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}
}  // namespace

int RunQuietly(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  const std::wstring program = ProgramPath(argv[0]);
  std::wstring line = Quoted(program);
  for (size_t i = 1; i < argv.size(); ++i) line += L" " + Quoted(Wide(argv[i]));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = null;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
  // The child has inherited its own copy, so this one can go whether or not the start succeeded.
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return -1;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return static_cast<int>(status);
}

void MakeLink(const std::string& target, const std::string& link, bool folder) {
  // Not passed through Long, so a relative target stays relative in the link.
  std::wstring to = Wide(target);
  for (wchar_t& c : to)
    if (c == L'/') c = L'\\';
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(Long(link).c_str(), to.c_str(), flags))
    throw std::runtime_error("cannot make the link " + link + ": " + windows::SystemReason(GetLastError()));
}

bool MakeUnreadable(const std::string&) { return false; }

}  // namespace vornak::test
