#include "platform/file_system.h"

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/platform_detail.h"

// What every system shares; file_system_posix.cpp and file_system_windows.cpp hold the rest.
namespace vornak {
using namespace platform_detail;

std::string TemporaryNameBeside(const std::string& path, const std::string& prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  const auto cut = path.find_last_of("/\\");
  // A bare name's temporary file is a bare name too, in the current folder.
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::ostringstream name;
  name << folder << prefix << std::hex << rng() << "-" << BaseName(path);
  return name.str();
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SpelledOnDisk(const std::string& path) { return OnDisk(path); }



std::string CaseAmbiguity(const std::string& path) { return ResolveCase(path).ambiguity; }

bool FileExists(const std::string& given) {
  if (given.empty() || given.back() == '/' || given.back() == '\\') return false;
  const CasePath resolved = ResolveCase(given);
  // Two names that differ only in case: neither is the file, as the user must choose.
  if (!resolved.ambiguity.empty()) return false;
  return IsVisiblePlainFile(resolved.path);
}

bool DirectoryExists(const std::string& path) { return IsDirectoryFollowingLinks(OnDisk(path)); }

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  // Room for the whole file at once: growing chunk by chunk copied a 1 MB recording
  // twice over. A file that changes size meanwhile still reads whole.
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(FileSystemPath(OnDisk(path)), ec);
  if (!ec && size < (uintmax_t{1} << 40)) bytes.reserve(static_cast<size_t>(size));
  ReadFileChunks(path, [&bytes](std::string_view chunk) { bytes.append(chunk); });
  return bytes;
}

void ReadThrough(const std::string& path) {
  ReadFileChunks(path, [](std::string_view) {});
}

}  // namespace vornak
