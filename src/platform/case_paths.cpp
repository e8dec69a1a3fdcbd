#include "platform/case_paths.h"

#include <algorithm>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vornak {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

#ifndef _WIN32
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Entries of `folder` equal to `name` ignoring case, in a stable order for messages.
std::vector<std::string> CaseMatches(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return matches;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate != "." && candidate != ".." && EqualIgnoringAsciiCase(candidate, name)) matches.push_back(candidate);
  }
  ::closedir(dir);
  std::sort(matches.begin(), matches.end());
  return matches;
}
#endif

}  // namespace

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

CasePath ResolveCase(const std::string& path) {
#ifdef _WIN32
  return {path, true, {}};
#else
  CasePath out;
  bool missing = false;
  size_t start = 0;
  // The folder resolved so far, as the next component's parent ("" for a relative path).
  std::string& resolved = out.path;
  if (path.starts_with('/')) resolved.push_back('/');
  for (;;) {
    const size_t cut = path.find('/', start);
    const std::string component = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    const bool last = cut == std::string::npos;
    // "a//b" is "a/b" to the system; resolving it the same way keeps every operation
    // on one spelling of the path.
    if (component.empty()) {
      if (last) break;
      start = cut + 1;
      continue;
    }
    if (!resolved.empty() && !resolved.ends_with('/')) resolved += '/';
    if (component == "." || component == ".." || missing) {
      resolved += component;
    } else {
      const std::string parent = resolved;
      // Listed even when the exact name exists: under Wine either of two names that
      // differ only in case may be the one the simulator opens.
      const std::vector<std::string> matches = CaseMatches(parent, component);
      const bool exact = Exists(parent + component);
      if (matches.size() > 1) {
        missing = true;
        resolved += component;
        out.ambiguity = "\"" + parent + component + "\" matches several names that differ only in case:";
        for (const auto& m : matches) out.ambiguity += " \"" + m + "\"";
      } else if (exact) {
        resolved += component;
      } else if (matches.size() == 1) {
        resolved += matches[0];
      } else {
        missing = true;
        resolved += component;
      }
    }
    if (last) break;
    start = cut + 1;
  }
  // A folder asked for with its separator keeps it.
  if (path.size() > 1 && path.ends_with('/') && !resolved.ends_with('/')) resolved += '/';
  out.exists = !missing && Exists(resolved.empty() ? "." : resolved);
  return out;
#endif
}

}  // namespace vornak
