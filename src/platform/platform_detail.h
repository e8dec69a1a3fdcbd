#pragma once
// Helpers the platform's own files share; nothing outside src/platform/ includes this.
#include <cstring>
#include <string>
#include <vector>

#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

namespace vornak::platform_detail {

inline std::string Reason(int err) { return std::strerror(err); }

[[noreturn]] inline void Fail(const std::string& what, const std::string& path, int err) {
  throw Failure(what + " \"" + path + "\": " + Reason(err));
}

inline std::string BaseName(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

inline std::string TempNameFor(const std::string& path) { return TemporaryNameBeside(path, kTempPrefix); }

// The path as the file system spells it, for a look that changes nothing.
inline std::string OnDisk(const std::string& path) { return ResolveCase(path).path; }

// The same for a read or a change: several names that differ only in case and none
// exact are not guessed between, so the call fails naming them; and root goes through
// no folder or link of another user (ForeignEntry).
inline std::string OnDiskOrFail(const char* what, const std::string& path) {
  CasePath real = ResolveCase(path);
  if (!real.ambiguity.empty()) throw Failure(std::string(what) + " \"" + path + "\": " + real.ambiguity);
  if (const std::string foreign = ForeignEntry(real.path); !foreign.empty())
    throw Failure(std::string(what) + " \"" + path + "\": " + foreign);
  return std::move(real.path);
}

// Whether anything is at `path`, a link not followed.
bool EntryExists(const std::string& path);
// The names in `folder` but "." and ".."; none when it cannot be listed.
std::vector<std::string> FolderNames(const std::string& folder);

// A folder, or a link to one.
bool IsDirectoryFollowingLinks(const std::string& path);

// A plain file that a directory search shows: no folder, nothing hidden (a name starting
// with a dot; on Windows also a hidden or system mark).
bool IsVisiblePlainFile(const std::string& path);

// The folder part of `path` with its closing separator, "" for a bare name.
inline std::string FolderPart(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Renders of an earlier version marked their temporary files the same way, by a lock.
inline constexpr const char* kEarlierRenderTempPrefix = ".vornak-tmp-render-";

inline bool IsOutputTemporaryName(const std::string& name) {
  return name.rfind(kOutputTempPrefix, 0) == 0 || name.rfind(kEarlierRenderTempPrefix, 0) == 0;
}

[[noreturn]] inline void CannotWrite(const std::string& path, const std::string& why) {
  throw Failure("Cannot write \"" + path + "\": " + why);
}

}  // namespace vornak::platform_detail
