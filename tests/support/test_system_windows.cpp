#include <windows.h>

#include <cstdlib>

#include "test_system.h"

namespace vornak::test {
namespace {
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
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

}  // namespace vornak::test
