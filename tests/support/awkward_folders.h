#pragma once
#include <string>
#include <vector>

namespace vornak::test {

// Folder names a settings file must carry exactly: its own separators and escapes, quotes
// and backslashes, line breaks, bytes of Latin-1 and UTF-8, a trailing space, NUL, controls.
inline std::vector<std::string> AwkwardFolderNames() {
  using namespace std::string_literals;
  return {"/games/Old Racer",
          "/g/semi;colon,comma=equals",
          "/g/quote\"back\\slash",
          "/g/tab\there\nline",
          "/g/latin1 \xe9"
          "a",
          "/g/utf8 \xc3\xa9t\xc3\xa9",
          "/g/trailing space ",
          "/g/nul\0"
          "1"s,
          "/g/bell\a\x7f"
          "F"};
}

}  // namespace vornak::test
