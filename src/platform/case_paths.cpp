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
    if (candidate != "." && candidate != ".." && EqualIgnoringAsciiCase(candidate, name))
      matches.push_back(candidate);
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
  for (;;) {
    const size_t cut = path.find('/', start);
    const std::string component = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (component.empty() || component == "." || component == ".." || missing) {
      resolved += component;
    } else {
      const std::string parent = resolved;
      if (Exists(parent + component)) {
        resolved += component;
      } else {
        const std::vector<std::string> matches = CaseMatches(parent, component);
        if (matches.size() == 1) {
          resolved += matches[0];
        } else {
          missing = true;
          resolved += component;
          if (matches.size() > 1) {
            out.ambiguity = "\"" + parent + component + "\" matches several names that differ only in case:";
            for (const auto& m : matches) out.ambiguity += " \"" + m + "\"";
          }
        }
      }
    }
    if (cut == std::string::npos) break;
    resolved += '/';
    start = cut + 1;
  }
  out.exists = !missing && Exists(resolved);
  return out;
#endif
}

}  // namespace vornak
