#include "platform/printable.h"

#include <cstdint>

namespace vornak {

namespace {

// The length of the valid UTF-8 sequence of a printable character at text[at], or 0.
size_t PrintableSequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls: some terminals act on them as on ESC
  return length;
}

// Printable's form; with `double_backslash` a backslash becomes \\, so that every
// escape in the result stands for exactly one byte of `text`.
std::string Escaped(std::string_view text, bool keep_line_breaks, bool double_backslash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && double_backslash) {
      out += "\\\\";
      ++i;
    } else if ((c >= 0x20 && c < 0x7F) || (c == '\n' && keep_line_breaks)) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = c >= 0x80 ? PrintableSequence(text, i) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string Printable(std::string_view text, bool keep_line_breaks) { return Escaped(text, keep_line_breaks, false); }

std::string TsvField(std::string_view text) { return Escaped(text, false, true); }

}  // namespace vornak
