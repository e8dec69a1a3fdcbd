/*
 * Keeps one entry, the remembered simulator folder, in a settings file in Qt's INI format, without
 * using Qt. NextLine cuts the text into logical lines and FindFolderEntry locates the entry by
 * offset; reading then passes the value through UnescapedValue and FolderOfValue. Writing encodes
 * the folder with EscapedBytes and splices it in at the same offsets, so the rest of the text
 * stays as it was. SimFolderStore adds the file access: Remembered turns a Failure into an empty
 * answer, while Remember lets it reach the caller.
 */
#include "loader/sim_folder_store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// Where Qt's settings store keeps the user's file for organisation and program "Vornak".
std::string UserSettingsFile() {
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME becomes "/", which gives "/.config/Vornak/Vornak.conf"; the test two
    // lines down avoids a double slash.
    config = std::string(home && *home ? home : "/");
    while (config.size() > 1 && config.back() == '/') config.pop_back();
    config += config == "/" ? ".config" : "/.config";
  }
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  return config + "/Vornak/Vornak.conf";
}

constexpr std::string_view kSection = "simulator";
constexpr std::string_view kKey = "folder";
constexpr std::string_view kBytesOpen = "@ByteArray(";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller must have checked `c` with IsHexDigit, as the last line takes anything else for a
// capital digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// One logical line of the file as Qt's reader splits it: a value may continue past a line
// end inside quotes or after a backslash; ';' starts a comment.
struct IniLine {
  // Offsets into the text given to NextLine, so they hold only while that text is unchanged.
  size_t start = 0, length = 0;
  std::optional<size_t> equals;  // offset of the first '=' outside quotes, from start
};

// Leaves `pos` on the character that ended the line; the next call skips it as space or as the
// start of a comment. After that skipping, any character left makes a line of at least one, so
// nullopt means the end of the text.
std::optional<IniLine> NextLine(std::string_view data, size_t& pos) {
  for (;;) {
    while (pos < data.size() && IsSpace(data[pos])) ++pos;
    if (pos < data.size() && data[pos] == ';') {
      while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r') ++pos;
      continue;
    }
    break;
  }
  IniLine line;
  line.start = pos;
  bool in_quotes = false;
  size_t i = pos;
  while (i < data.size()) {
    const char c = data[i];
    if ((c == '\n' || c == '\r' || c == ';') && !in_quotes) break;
    ++i;
    if (c == '=' && !in_quotes && !line.equals) {
      // `i` is already past the '=', hence the 1: in "folder=x" at offset 0, `i` is 7 and the
      // result 6.
      line.equals = i - 1 - line.start;
    } else if (c == '\\' && i < data.size()) {
      // The character after a backslash is taken unseen, so an escaped quote does not toggle
      // in_quotes and an escaped line end does not end the line. A two-byte line end is taken
      // whole.
      const char next = data[i++];
      if (i < data.size() && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) ++i;
    } else if (c == '"') {
      in_quotes = !in_quotes;
    }
  }
  pos = i;
  line.length = i - line.start;
  if (line.length == 0) return std::nullopt;
  return line;
}

// A key or section name with Qt's %XX escapes undone; a backslash is a group separator.
std::string UnescapedKey(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    // Both digits must be present, otherwise the '%' stands for itself. "sim%75lator" gives
    // "simulator", 0x75 being 'u'.
    if (key[i] == '%' && i + 2 < key.size() && IsHexDigit(key[i + 1]) && IsHexDigit(key[i + 2])) {
      out += static_cast<char>(HexValue(key[i + 1]) * 16 + HexValue(key[i + 2]));
      i += 2;
    } else {
      out += key[i] == '\\' ? '/' : key[i];
    }
  }
  return out;
}

// Decodes to code points: C3 A9 gives 3, then (3 << 6) | 0x29 = U+00E9. A bad lead byte or a
// broken sequence adds one U+FFFD and moves on by a single byte, so C3 followed by 'A' still
// yields the 'A'.
void AppendUtf8(std::u32string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      valid = (b & 0xC0) == 0x80;
      code = (code << 6) | (b & 0x3F);
    }
    out += valid ? code : U'\uFFFD';
    i += valid ? length : 1;
  }
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A value as Qt's reader undoes its escapes and quotes; nullopt for a list (an unquoted
// comma), which holds no folder.
std::optional<std::u32string> UnescapedValue(std::string_view text) {
  // Code points rather than bytes, because a \x escape can name a value above 0xFF.
  std::u32string out;
  bool in_quotes = false, quoted = false;
  size_t i = 0;
  const auto skip_spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_spaces();
  size_t keep = 0;  // trailing spaces before this length are the value's own
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      if (++i >= text.size()) break;
      const char e = text[i++];
      // The two strings are parallel: the character at an index in kCodes stands for the one at
      // that index in kValues, so they must change together.
      static constexpr std::string_view kCodes = "abfnrtv\"?'\\", kValues = "\a\b\f\n\r\t\v\"?'\\";
      if (const size_t k = kCodes.find(e); k != std::string_view::npos) {
        out += static_cast<char32_t>(kValues[k]);
      } else if (e == 'x') {
        if (i < text.size() && IsHexDigit(text[i])) {
          // Takes as many hex digits as follow, with no limit of two; EscapedBytes has to allow
          // for this. A \x with no digit after it adds nothing.
          char32_t value = 0;
          while (i < text.size() && IsHexDigit(text[i])) value = (value << 4) + HexValue(text[i++]);
          out += value;
        }
      } else if (e >= '0' && e <= '7') {
        char32_t value = e - '0';
        while (i < text.size() && text[i] >= '0' && text[i] <= '7') value = (value << 3) + (text[i++] - '0');
        out += value;
      } else if ((e == '\n' || e == '\r') && i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != e) {
        ++i;  // a continued line
      }
      // Protects what an escape produced from the trimming at the end: a value ending in \t and a
      // plain space loses the space and keeps the tab.
      keep = out.size();
    } else if (c == '"') {
      ++i;
      quoted = true;
      in_quotes = !in_quotes;
      if (!in_quotes) skip_spaces();
      keep = out.size();
    } else if (c == ',' && !in_quotes) {
      return std::nullopt;
    } else {
      // Starts one further on because text[i] may be a comma inside quotes; starting at `i` would
      // give an empty run and never advance. The stop characters are ASCII, so a run does not cut
      // a UTF-8 sequence in two.
      size_t j = i + 1;
      while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',') ++j;
      AppendUtf8(out, text.substr(i, j - i));
      i = j;
    }
  }
  // A value with a quote anywhere keeps its trailing spaces.
  if (!quoted)
    while (out.size() > keep && (out.back() == U' ' || out.back() == U'\t')) out.pop_back();
  return out;
}

// The folder `value` holds: the bytes of a byte array, or a text's UTF-8. Other types
// Qt stores ("@Variant(...)" and the like) hold none.
std::string FolderOfValue(const std::u32string& value) {
  const auto starts = [&](std::string_view prefix) {
    return value.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), value.begin());
  };
  if (starts("@") && value.back() == U')') {
    const size_t open = value.find(U'(');
    if (open == std::u32string::npos) return {};
    // Cuts at the first '(' and the final ')', so brackets in the folder's own name survive.
    // "@ByteArray(/a)" has 14 characters with '(' at 10, leaving 14 - 10 - 2 = 2 for "/a".
    const std::u32string inner = value.substr(open + 1, value.size() - open - 2);
    if (starts(kBytesOpen)) {
      std::string bytes;
      // Each code point is one byte here, so \xc3\xa9 gives the two bytes of a UTF-8 letter. In a
      // plain text value the same escapes would be two characters, encoded separately by Utf8.
      for (const char32_t c : inner) bytes += c <= 0xFF ? static_cast<char>(c) : '?';
      return bytes;
    }
    return starts("@String(") ? Utf8(inner) : std::string();
  }
  // A text that itself begins with '@' is stored with that sign doubled, so one is dropped.
  return Utf8(starts("@@") ? value.substr(1) : value);
}

// `folder` written as Qt writes a byte array, so either reads what the other wrote.
std::string EscapedBytes(const std::string& folder) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The wrapper also keeps spaces at either end of the folder away from the ends of the value,
  // where the reader would trim them.
  const std::string text = std::string(kBytesOpen) + folder + ")";
  std::string out;
  bool needs_quotes = false, escape_hex_digit = false;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Unquoted, ';' would start a comment and ',' would make the value a list.
    if (c == ';' || c == ',' || c == '=') needs_quotes = true;
    const auto hex = [&] {
      out += "\\x";
      if (u >= 0x10) out += kHex[u >> 4];
      out += kHex[u & 0xF];
    };
    if (escape_hex_digit && IsHexDigit(c)) {
      hex();  // else the reader would take it as part of the escape before it
      // The flag stays set, as this character is now a \x escape itself: byte E9 followed by "ab"
      // becomes \xe9\x61\x62.
      continue;
    }
    escape_hex_digit = false;
    switch (c) {
      case '\0':
        out += "\\0";
        // The reader goes on collecting octal digits after \0, so a digit that follows must be
        // escaped too.
        escape_hex_digit = true;
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        // Covers every byte of a non-ASCII UTF-8 character, so the value written is plain ASCII.
        if (u <= 0x1F || u >= 0x7F) {
          hex();
          escape_hex_digit = true;
        } else {
          out += c;
        }
    }
  }
  return needs_quotes ? "\"" + out + "\"" : out;
}

// Where the folder's entry is in `conf`, and where a new one would go.
struct FolderEntry {
  std::optional<IniLine> entry;       // the last line whose key is simulator/folder
  std::optional<size_t> section_end;  // the end of the last [simulator] header
};

// Walks the whole text without stopping at a match, so of repeated entries or headers the last one
// counts.
FolderEntry FindFolderEntry(std::string_view conf) {
  FolderEntry found;
  std::string section;
  size_t pos = 0;
  while (const std::optional<IniLine> line = NextLine(conf, pos)) {
    const std::string_view text = conf.substr(line->start, line->length);
    if (text.front() == '[') {
      const size_t close = text.find(']');
      const std::string name =
          UnescapedKey(Trimmed(text.substr(1, close == std::string_view::npos ? text.npos : close - 1)));
      std::string lower;
      for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      // Keys under [General], in any case, get no prefix, so simulator\folder written there also
      // matches, its backslash read as '/'.
      section = lower == "general" ? "" : name + "/";
      if (name == kSection) found.section_end = line->start + line->length;
      continue;
    }
    if (!line->equals) continue;
    if (section + UnescapedKey(Trimmed(text.substr(0, *line->equals))) ==
        std::string(kSection) + "/" + std::string(kKey))
      found.entry = line;
  }
  return found;
}

}  // namespace

std::string RememberedFolderIn(std::string_view conf) {
  const FolderEntry found = FindFolderEntry(conf);
  if (!found.entry) return {};
  const std::string_view line = conf.substr(found.entry->start, found.entry->length);
  // `equals` is set for certain: FindFolderEntry skips lines without one before it stores an
  // entry.
  const std::optional<std::u32string> value = UnescapedValue(line.substr(*found.entry->equals + 1));
  return value ? FolderOfValue(*value) : std::string();
}

std::string WithRememberedFolder(std::string_view conf, const std::string& folder) {
  const FolderEntry found = FindFolderEntry(conf);
  const std::string value = EscapedBytes(folder);
  std::string out(conf);
  if (found.entry) {
    // From just past the '=' to the end of the logical line, so the key's spelling, a comment
    // after the value and the line end all stay. For "folder=x" at offset 0 this replaces 8 - 7 =
    // 1 character.
    const size_t value_at = found.entry->start + *found.entry->equals + 1;
    return out.replace(value_at, found.entry->start + found.entry->length - value_at, value);
  }
  const std::string entry = std::string(kKey) + "=" + value;
  // Directly below the header, so the entry belongs to this section whatever comes after it. The
  // line end that followed the header now ends the new line.
  if (found.section_end) return out.insert(*found.section_end, "\n" + entry);
  // Ends an unfinished last line first, then the next step adds a blank line before the new
  // section. An empty file gets neither.
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  return out + "[" + std::string(kSection) + "]\n" + entry + "\n";
}

SimFolderStore::SimFolderStore() : m_file(UserSettingsFile()) {}

SimFolderStore::SimFolderStore(std::string file) : m_file(std::move(file)) {}

std::string SimFolderStore::Remembered() const {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_file, ec)) return {};
    return RememberedFolderIn(ReadFileBytes(m_file));
  } catch (const Failure&) {
    return {};  // an unreadable settings file remembers nothing, as Qt's store had it
  }
}

void SimFolderStore::Remember(const std::string& folder) {
  std::string conf;
  std::error_code ec;
  // A failed read leaves by exception before anything is written, so the user's other settings are
  // not replaced by a file with just this entry.
  if (std::filesystem::is_regular_file(m_file, ec)) conf = ReadFileBytes(m_file);
  std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ec);
  WriteFileAtomically(m_file, WithRememberedFolder(conf, folder));
}

// Works on the text of the path: the folder need not exist and links are not resolved. With
// /home/x as the current folder, "./games/" becomes "/home/x/games".
std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) return folder;
  std::filesystem::path out = absolute.root_path();
  // The empty part is what a trailing slash leaves. ".." is kept, since dropping it with the part
  // before it could lead elsewhere when that part is a link.
  for (const auto& part : absolute.relative_path())
    if (!part.empty() && part != ".") out /= part;
  return out.string();
}

}  // namespace vornak
