#include "platform/case_paths.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform_detail.h"

namespace vornak {
using namespace platform_detail;
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Entries of `folder` equal to `name` ignoring case, in a stable order for messages.
std::vector<std::string> CaseMatches(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  for (const std::string& candidate : FolderNames(folder.empty() ? "." : folder))
    if (EqualIgnoringAsciiCase(candidate, name)) matches.push_back(candidate);
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

CasePath ResolveCase(const std::string& path) {
  CasePath out;
  bool missing = false;
  // The folder resolved so far, as the next component's parent ("" for a relative path):
  // the root (PathRootLength) as given.
  std::string& resolved = out.path;
  const size_t root = PathRootLength(path);
  resolved = path.substr(0, root);
  size_t start = root;
  const auto next_separator = [&](size_t from) {
    for (size_t i = from; i < path.size(); ++i)
      if (IsPathSeparator(path[i])) return i;
    return std::string::npos;
  };
  const auto ends_with_separator = [](const std::string& text) {
    return !text.empty() && IsPathSeparator(text.back());
  };
  for (;;) {
    const size_t cut = next_separator(start);
    const std::string component = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    const bool last = cut == std::string::npos;
    // "a//b" is "a/b" to the system; resolving it the same way keeps every operation
    // on one spelling of the path.
    if (component.empty()) {
      if (last) break;
      start = cut + 1;
      continue;
    }
    // The separator as given: a path keeps its own spelling.
    if (!resolved.empty() && !ends_with_separator(resolved))
      resolved += start > 0 && IsPathSeparator(path[start - 1]) ? path[start - 1] : kSep[0];
    if (component == "." || component == ".." || missing) {
      resolved += component;
    } else {
      const std::string parent = resolved;
      // Listed even when the exact name exists: under Wine either of two names that
      // differ only in case may be the one the simulator opens; and on Windows the
      // exact name "exists" in any case, so the listing gives the spelling on disk.
      const std::vector<std::string> matches = CaseMatches(parent, component);
      const bool exact = EntryExists(parent + component);
      if (matches.size() > 1) {
        missing = true;
        resolved += component;
        out.ambiguity = "\"" + parent + component + "\" matches several names that differ only in case:";
        for (const auto& m : matches) out.ambiguity += " \"" + m + "\"";
      } else if (matches.size() == 1) {
        resolved += matches[0];
      } else if (exact) {
        resolved += component;
      } else {
        missing = true;
        resolved += component;
      }
    }
    if (last) break;
    start = cut + 1;
  }
  // A folder asked for with its separator keeps it.
  if (path.size() > root && ends_with_separator(path) && !ends_with_separator(resolved)) resolved += path.back();
  out.exists = !missing && EntryExists(resolved.empty() ? "." : resolved);
  return out;
}

}  // namespace vornak
