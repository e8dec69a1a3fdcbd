#pragma once
#include <string>
#include <string_view>

namespace vornak {

// The platform's path separator; paths are built by plain concatenation.
#ifdef _WIN32
inline constexpr const char* kSep = "\\";
#else
inline constexpr const char* kSep = "/";
#endif

// True when a directory search for `path` finds a plain file: a folder does not
// count, nor a hidden file (a system or hidden mark on Windows; a name starting
// with a dot elsewhere).
bool FileExists(const std::string& path);

bool DirectoryExists(const std::string& path);

// Whole file as bytes. Throws Failure naming the file and the system's reason.
std::string ReadFileBytes(const std::string& path);

// Writes `bytes` to a hidden temporary file in the same folder, flushes it to disk
// and renames it over `path`, so a crash leaves the old file or the new one, never
// a truncated one. Throws Failure naming the file and the system's reason; the old
// file is then untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Copies `from` over `to` the same way (the target is replaced atomically).
void CopyFileAtomically(const std::string& from, const std::string& to);

// Deletes a file. Throws Failure naming the file and the system's reason.
void DeleteFile(const std::string& path);

// The prefix of the temporary files that WriteFileAtomically leaves behind if the
// process is killed; they are hidden, so FileExists never picks them up.
inline constexpr const char* kTempPrefix = ".vornak-tmp-";

}  // namespace vornak

namespace vornak {
// The folder of the running executable, without a trailing separator.
std::string ExecutableFolder();
}  // namespace vornak
