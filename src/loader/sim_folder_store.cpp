#include "loader/sim_folder_store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/printable.h"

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

constexpr std::string_view kBytesOpen = "@ByteArray(";
const std::u16string kFolderKey = u"simulator/folder";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller must have checked `c` with IsHexDigit, as the last line takes anything else for a
// capital digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The store's own idea of a space between lines, and the ASCII white space it trims
// around keys and section names.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// UTF-8 decoded as Qt decodes it into UTF-16: each byte of a broken sequence gives one
// U+FFFD, and a sequence cut off at the end of a piece is carried into the next piece
// (the store decodes a value's pieces with one decoder, between escapes and quotes), or
// dropped when no piece follows. A value's decoder skips a byte order mark at its start.
class Utf8Decoder {
 public:
  explicit Utf8Decoder(bool skip_bom) : m_skip_bom(skip_bom) {}
  void Feed(std::string_view bytes, std::u16string& out) {
    if (m_skip_bom && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    m_skip_bom = false;
    const bool resumed = m_need > 0;
    for (const char byte : bytes) {
      const unsigned char b = static_cast<unsigned char>(byte);
      if (m_need > 0) {
        // Qt's decoder, taking up a sequence where the last piece cut it, then goes its
        // own way: no text can be promised for it.
        if (resumed && !((b & 0xC0) == 0x80 && b >= m_low && b <= m_high))
          throw Failure("a UTF-8 sequence is cut by a quote");
        if ((b & 0xC0) == 0x80 && b >= m_low && b <= m_high) {
          m_code = (m_code << 6) | (b & 0x3F);
          m_low = 0x80;
          m_high = 0xBF;
          if (--m_need == 0) Emit(m_code, out);
          continue;
        }
        out += u'\uFFFD';  // the sequence so far is broken; this byte starts afresh
        m_need = 0;
      }
      if (b < 0x80) {
        out += static_cast<char16_t>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        Start(b & 0x1F, 1, 0x80, 0xBF);
      } else if (b >= 0xE0 && b <= 0xEF) {
        Start(b & 0x0F, 2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
      } else if (b >= 0xF0 && b <= 0xF4) {
        Start(b & 0x07, 3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
      } else {
        out += u'\uFFFD';
      }
    }
  }

  bool Pending() const { return m_need > 0; }

 private:
  void Start(char32_t bits, int need, unsigned char low, unsigned char high) {
    m_code = bits;
    m_need = need;
    m_low = low;
    m_high = high;
  }
  static void Emit(char32_t code, std::u16string& out) {
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  bool m_skip_bom;
  char32_t m_code = 0;
  int m_need = 0;
  unsigned char m_low = 0x80, m_high = 0xBF;
};

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  Utf8Decoder(false).Feed(bytes, out);
  return out;
}

// UTF-16 as Qt encodes it in UTF-8: a lone surrogate becomes '?'.
std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      continue;
    }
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

bool IsQtSpace(char16_t c) {
  return (c >= u'\t' && c <= u'\r') || c == u' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The number after a '%' of a key, read as Qt's QString::toUShort(…, 16) reads it: white
// space around it, an optional '+' and "0x", then hex digits.
std::optional<char16_t> KeyEscapeValue(std::u16string_view digits) {
  while (!digits.empty() && IsQtSpace(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && IsQtSpace(digits.back())) digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == u'+') digits.remove_prefix(1);
  if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) digits.remove_prefix(2);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char16_t c : digits) {
    if (c > 0x7F || !IsHexDigit(static_cast<char>(c))) return std::nullopt;
    value = value * 16 + HexValue(static_cast<char>(c));
  }
  return static_cast<char16_t>(value);
}

// A key or section name with the store's escapes undone: "%XX" and "%UXXXX" are
// characters, a backslash separates groups.
std::u16string UnescapedKey(std::string_view key) {
  const std::u16string decoded = FromUtf8(key);
  std::u16string out;
  size_t i = 0;
  while (i < decoded.size()) {
    const char16_t c = decoded[i];
    if (c == u'\\') {
      out += u'/';
      ++i;
      continue;
    }
    if (c != u'%' || i + 1 == decoded.size()) {
      out += c;
      ++i;
      continue;
    }
    const size_t first = decoded[i + 1] == u'U' ? i + 2 : i + 1;
    const size_t count = decoded[i + 1] == u'U' ? 4 : 2;
    const std::optional<char16_t> value = first + count > decoded.size()
                                              ? std::nullopt
                                              : KeyEscapeValue(std::u16string_view(decoded).substr(first, count));
    if (!value) {
      out += u'%';
      ++i;
      continue;
    }
    out += *value;
    i = first + count;
  }
  return out;
}

// One logical line as the store splits a file: a value continues past a line end inside
// quotes or after a backslash; ';' at the start of a line begins a comment, elsewhere
// outside quotes it ends the line.
struct IniLine {
  size_t start = 0, length = 0;
  std::optional<size_t> equals;  // offset of the first '=' outside quotes, from start
  bool open_quote = false;       // the text ended inside quotes
  bool open_escape = false;      // the text ended in a backslash: it escapes what is added
};

std::optional<IniLine> NextLine(std::string_view data, size_t& pos) {
  IniLine line;
  size_t start = pos;
  while (start < data.size() && IsLineSpace(data[start])) ++start;
  bool in_quotes = false;
  size_t i = start;
  while (i < data.size()) {
    const char c = data[i++];
    if (c == '=') {
      if (!in_quotes && !line.equals) line.equals = i - 1;
    } else if (c == '\n' || c == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!in_quotes) {
        --i;
        break;
      }
    } else if (c == '\\') {
      line.open_escape = i == data.size();
      if (i < data.size()) {
        const char next = data[i++];
        if (i < data.size() && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) ++i;
      }
    } else if (c == '"') {
      in_quotes = !in_quotes;
    } else if (c == ';') {
      if (i == start + 1) {
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < data.size() && IsLineSpace(data[i])) ++i;
        start = i;
        line.equals.reset();
      } else if (!in_quotes) {
        --i;
        break;
      }
    }
  }
  pos = i;
  if (i == start) return std::nullopt;
  line.start = start;
  line.length = i - start;
  if (line.equals) *line.equals -= start;
  line.open_quote = in_quotes && i == data.size();
  return line;
}

// The line number (from 1) of `offset`: CR LF, LF and CR each end a line.
int LineNumber(std::string_view data, size_t offset) {
  int number = 1;
  for (size_t i = 0; i < offset && i < data.size(); ++i)
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n'))) ++number;
  return number;
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // one line end, one space
    shown += IsLineSpace(text[i]) ? ' ' : text[i];
  }
  return "\"" + Printable(shown) + (text.size() > 40 ? "…\"" : "\"");
}

// A value's text with the store's escapes and quotes undone; a list when it holds a comma
// outside quotes.
SettingsValue UnescapedValue(std::string_view text) {
  SettingsValue value;
  std::u16string current;
  Utf8Decoder decoder(true);
  bool in_quotes = false, quoted = false;
  bool chop_at_end = true;  // the store skips it when the text ends in an escape
  size_t i = 0;
  size_t chop_limit = 0;  // trailing spaces before this length are the value's own
  const auto chop = [&] {
    if (quoted) return;
    while (current.size() > chop_limit && (current.back() == u' ' || current.back() == u'\t')) current.pop_back();
  };
  const auto skip_spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_spaces();
  chop_limit = current.size();
  while (i < text.size()) {
    const char c = text[i];
    if ((c == '\\' || (c == ',' && !in_quotes)) && decoder.Pending())
      throw Failure(c == ',' ? "a UTF-8 sequence is cut by a comma" : "a UTF-8 sequence is cut by an escape");
    if (c == '\\') {
      if (++i >= text.size()) {
        chop_at_end = false;
        break;
      }
      const char e = text[i++];
      static constexpr std::string_view kCodes = "abfnrtv\"?'\\", kValues = "\a\b\f\n\r\t\v\"?'\\";
      if (const size_t k = kCodes.find(e); k != std::string_view::npos) {
        current += static_cast<char16_t>(kValues[k]);
      } else if (e == 'x') {
        if (i >= text.size()) {
          chop_at_end = false;
          break;
        }
        if (!IsHexDigit(text[i])) {
          chop_limit = current.size();
          continue;
        }
        char16_t code = 0;
        while (i < text.size() && IsHexDigit(text[i])) code = static_cast<char16_t>((code << 4) + HexValue(text[i++]));
        current += code;
      } else if (e >= '0' && e <= '7') {
        char16_t code = static_cast<char16_t>(e - '0');
        while (i < text.size() && text[i] >= '0' && text[i] <= '7')
          code = static_cast<char16_t>((code << 3) + (text[i++] - '0'));
        current += code;
      } else if ((e == '\n' || e == '\r') && i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != e) {
        ++i;  // a continued line
      }
      chop_limit = current.size();
    } else if (c == '"') {
      ++i;
      quoted = true;
      in_quotes = !in_quotes;
      if (!in_quotes) {
        skip_spaces();
        chop_limit = current.size();
      }
    } else if (c == ',' && !in_quotes) {
      chop();
      value.list = true;
      value.items.push_back(std::move(current));
      current.clear();
      quoted = false;
      ++i;
      skip_spaces();
      chop_limit = current.size();
    } else {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',') ++j;
      decoder.Feed(text.substr(i, j - i), current);
      i = j;
    }
  }
  if (chop_at_end) chop();
  value.items.push_back(std::move(current));
  return value;
}

bool StartsWith(const std::u16string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The folder `value` holds as the window program took it (QVariant::toByteArray): the
// bytes of a byte array, or a text's UTF-8. Lists and the store's other types hold none.
std::string FolderOfValue(const SettingsValue& setting) {
  if (setting.list) return {};
  const std::u16string& value = setting.items.front();
  if (StartsWith(value, "@") && value.back() == u')') {
    if (StartsWith(value, kBytesOpen)) {
      std::string bytes;
      for (size_t k = kBytesOpen.size(); k + 1 < value.size(); ++k)
        bytes += value[k] <= 0xFF ? static_cast<char>(value[k]) : '?';
      return bytes;
    }
    if (StartsWith(value, "@String(")) return ToUtf8(value.substr(8, value.size() - 9));
    for (const char* other : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("})
      if (StartsWith(value, other)) return {};
    if (value == u"@Invalid()") return {};
  }
  return ToUtf8(StartsWith(value, "@@") ? value.substr(1) : value);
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

// A settings text split as the store splits it: each section's entries, in the file's
// order, and the last header of the simulator's section.
struct ParsedSettings {
  struct Entry {
    std::u16string key;  // section and key: "simulator/folder"
    IniLine line;
  };
  // Section name ("" for the general one, else "name/") -> its entries. A section that
  // comes back later in the file continues where it stopped.
  std::map<std::u16string, std::vector<Entry>> sections;
  std::optional<IniLine> simulator_header;  // the last one
};

// Throws Failure "line N: why" where the text is not one the store could have written:
// a quote that is never closed, a section header without ']' or naming groups within
// groups, a line that is no entry.
ParsedSettings ParseSettings(std::string_view conf) {
  ParsedSettings parsed;
  size_t pos = conf.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const size_t pos_after_bom = pos;
  bool seen_header = false;
  std::u16string section;
  parsed.sections[section];
  const auto refuse = [&](const IniLine& line, const std::string& why) {
    throw Failure("line " + std::to_string(LineNumber(conf, line.start)) + ": " + why);
  };
  while (const std::optional<IniLine> line = NextLine(conf, pos)) {
    const std::string_view text = conf.substr(line->start, line->length);
    if (line->open_quote) refuse(*line, Shown(text) + " opens a double quote that is never closed");
    if (text.front() == '[') {
      const size_t close = text.find(']');
      if (close == std::string_view::npos) refuse(*line, Shown(text) + " starts a section without closing its ']'");
      const std::string_view name = Trimmed(text.substr(1, close - 1));
      const auto is = [&](std::string_view word) {
        return name.size() == word.size() && std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == b;
               });
      };
      if (is("general")) {
        section.clear();
      } else {
        section = is("%general") ? FromUtf8(name.substr(1)) : UnescapedKey(name);
        // The store writes a key's groups after the first into the key ("[a]" "b\\c=");
        // a section of groups it looks its keys up in its own way.
        if (section.find(u'/') != std::u16string::npos)
          refuse(*line, Shown(text) + " names a group within a group, which the store never writes");
        section += u'/';
      }
      seen_header = true;
      if (section == u"simulator/") parsed.simulator_header = *line;
      parsed.sections[section];
      continue;
    }
    if (!line->equals) refuse(*line, Shown(text) + " is neither a [section] nor a key=value entry");
    // The store parses a section from its first byte: the general section's first key
    // keeps a byte order mark and the spaces after it.
    const size_t key_at =
        section.empty() && pos_after_bom == 3 && parsed.sections[section].empty() && !seen_header ? 0 : line->start;
    parsed.sections[section].push_back(
        {section + UnescapedKey(Trimmed(conf.substr(key_at, line->start + *line->equals - key_at))), *line});
  }
  return parsed;
}

// The entry the store gives for "simulator/folder" when the window program asks for it:
// the store parses only the section whose name is the greatest up to that key, and only
// when the key begins with it, so an entry "simulator\folder" under [General] is not found.
const ParsedSettings::Entry* FolderEntry(const ParsedSettings& parsed) {
  auto it = parsed.sections.upper_bound(kFolderKey);
  if (it == parsed.sections.begin()) return nullptr;
  --it;
  if (it->first.empty() || !kFolderKey.starts_with(it->first)) return nullptr;
  const ParsedSettings::Entry* found = nullptr;
  for (const auto& entry : it->second)
    if (entry.key == kFolderKey) found = &entry;
  return found;
}

SettingsValue ValueOf(std::string_view conf, const IniLine& line) {
  return WithContext("line " + std::to_string(LineNumber(conf, line.start)) + ": ", [&] {
    return UnescapedValue(conf.substr(line.start + *line.equals + 1, line.length - *line.equals - 1));
  });
}

}  // namespace

std::map<std::string, SettingsValue> SettingsEntries(std::string_view conf) {
  const ParsedSettings parsed = ParseSettings(conf);
  std::map<std::string, SettingsValue> entries;
  for (const auto& [name, section] : parsed.sections)
    for (const auto& entry : section) entries[ToUtf8(entry.key)] = ValueOf(conf, entry.line);
  return entries;
}

std::string RememberedFolderIn(std::string_view conf) {
  const ParsedSettings parsed = ParseSettings(conf);
  const ParsedSettings::Entry* entry = FolderEntry(parsed);
  return entry ? FolderOfValue(ValueOf(conf, entry->line)) : std::string();
}

std::string WithRememberedFolder(std::string_view conf, const std::string& folder) {
  const ParsedSettings parsed = ParseSettings(conf);
  const std::string value = EscapedBytes(folder);
  std::string out(conf);
  if (const ParsedSettings::Entry* entry = FolderEntry(parsed)) {
    const size_t value_at = entry->line.start + *entry->line.equals + 1;
    out.replace(value_at, entry->line.start + entry->line.length - value_at, value);
  } else if (parsed.simulator_header) {
    // A backslash ending the text would take the line end for its own.
    const IniLine& header = *parsed.simulator_header;
    out.insert(header.start + header.length, (header.open_escape ? "\n\n" : "\n") + std::string("folder=") + value);
  } else {
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    out += "[simulator]\nfolder=" + value + "\n";
  }
  // What is written must read back: a file the store reads in a way this one did not
  // foresee is left as it is.
  if (RememberedFolderIn(out) != folder) throw Failure("the folder would not read back from it as written");
  return out;
}

SimFolderStore::SimFolderStore() : m_file(UserSettingsFile()) {}

SimFolderStore::SimFolderStore(std::string file) : m_file(std::move(file)) {}

std::string SimFolderStore::Remembered() const {
  std::error_code ec;
  if (std::filesystem::symlink_status(m_file, ec).type() == std::filesystem::file_type::not_found) return {};
  return WithContext(
      "the settings file " + Quoted(m_file) + " cannot be read: ",
      [&] { return RememberedFolderIn(ReadFileBytes(m_file)); }, "");
}

void SimFolderStore::Remember(const std::string& folder) {
  std::error_code ec;
  const bool exists = std::filesystem::symlink_status(m_file, ec).type() != std::filesystem::file_type::not_found;
  const std::string text = WithContext(
      "the settings file " + Quoted(m_file) + " cannot be read: ",
      [&] { return WithRememberedFolder(exists ? ReadFileBytes(m_file) : std::string(), folder); }, "");
  std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ec);
  WriteFileAtomically(m_file, text);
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
