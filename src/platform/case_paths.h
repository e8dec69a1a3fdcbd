#pragma once
#include <string>

namespace vornak {

// A path as the file system spells it. A simulator folder copied from a Windows
// installation may hold "Sound/Qelta/OSTARA67/arlet/QELTA.INI" where the catalog says
// "sound/QELTA/Ostara67/Arlet/qelta.ini"; Windows compares names without regard to case,
// and so does this resolution.
struct CasePath {
  // Every existing component in its real spelling; from the first missing one on, the
  // components as given (so a new file is created with the catalog's spelling inside
  // the folders' real spelling).
  std::string path;
  // Every component exists.
  bool exists = false;
  // Set when a component matched several entries that differ only in case (one of them
  // exact or not): names them. The path then counts as missing from that component on.
  std::string ambiguity;
};

// Resolves `path` one component at a time: empty components are dropped (a leading "/"
// and a trailing one stay); then the exact name when it exists, otherwise the one entry
// of that folder whose name equals it ignoring ASCII case. Several entries that differ
// only in case are ambiguous even when one of them is spelled exactly. On
// Windows the file system compares names without case already; the resolution still gives
// the spelling on disk (for messages and backups) and names two entries that differ only in
// case (NTFS folders can be made case-sensitive).
CasePath ResolveCase(const std::string& path);

// ASCII letters compared without case; every other byte exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b);

}  // namespace vornak
