#include "loader/profile.h"

#include <cmath>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

// Walks a profile text item by item, the way the file has always been read.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : m_text(text) {}

  // Next raw item; nullopt at the end of the text (an item was due but none is left).
  std::optional<std::string> Next(bool* quoted) {
    *quoted = false;
    if (m_pos >= m_text.size()) return std::nullopt;
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    std::string item;
    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
      *quoted = true;
      ++m_pos;
      // A quote that is never closed runs to the end of its line.
      while (m_pos < m_text.size() && m_text[m_pos] != '"' && !IsLineEnd(m_text[m_pos]))
        item += m_text[m_pos++];
      if (m_pos < m_text.size() && m_text[m_pos] == '"') ++m_pos;
      // Whatever follows the closing quote up to the separator is not part of the name.
      while (m_pos < m_text.size() && m_text[m_pos] != ',' && !IsLineEnd(m_text[m_pos])) ++m_pos;
    } else {
      while (m_pos < m_text.size() && m_text[m_pos] != ',' && !IsLineEnd(m_text[m_pos]))
        item += m_text[m_pos++];
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    }
    SkipSeparator();
    return item;
  }

 private:
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

  void SkipSeparator() {
    if (m_pos >= m_text.size()) return;
    if (m_text[m_pos] == ',') {
      ++m_pos;
    } else if (m_text[m_pos] == '\r') {
      ++m_pos;
      if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
    } else if (m_text[m_pos] == '\n') {
      ++m_pos;
    }
  }

  std::string_view m_text;
  size_t m_pos = 0;
};

bool ToNumber(const std::string& item, bool quoted, int16_t* out) {
  (void)quoted;
  const double value = RoundHalfEven(LeadingNumber(item));
  if (!(value >= -32768.0 && value <= 32767.0)) return false;
  *out = static_cast<int16_t>(value);
  return true;
}

}  // namespace

ProfileParse ParseProfile(std::string_view text) {
  ProfileParse result;
  ItemReader reader(text);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (int field = 0; field < 5; ++field) {
      bool quoted = false;
      const auto item = reader.Next(&quoted);
      if (!item) return result;
      if (field < 4) {
        if (!ToNumber(*item, quoted, &result.profile.params[slot][field])) return result;
      } else {
        result.profile.names[slot] = *item;
      }
      ++result.items_read;
    }
  }
  result.ok = true;
  return result;
}

std::string FormatProfile(const SoundParamTable& params, const std::array<std::string, kSlotCount>& names) {
  std::string text;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (int field = 0; field < 4; ++field) text += std::to_string(params[slot][field]) + ",";
    text += "\"" + names[slot] + "\"\r\n";
  }
  return text;
}

void ReadChassisProfile(Globals& g, Host& host) {
  const auto damaged = [&]() {
    host.ShowMessage(kProfileDamagedMessage, Icon::Warning, kLoaderTitle);
    host.EndProgram();
  };
  if (g.Sel.ModIndex < 0 || g.Sel.ModIndex >= kModCount || g.Sel.CarIndex < 0 || g.Sel.CarIndex >= kMaxCars)
    damaged();
  const std::string path = ProfilePath(g);
  if (!FileExists(path)) {
    host.ShowMessage(kProfileMissingMessage, Icon::Warning, kLoaderTitle);
    return;
  }
  std::string text;
  try {
    text = ReadFileBytes(path);
  } catch (const Failure&) {
    damaged();
  }
  const ProfileParse parse = ParseProfile(text);
  // Items read before a failure are already in the shared tables, as they always were.
  for (int i = 0; i < parse.items_read; ++i) {
    const int slot = i / 5, field = i % 5;
    if (field < 4)
      g.SoundParams[slot][field] = parse.profile.params[slot][field];
    else
      g.SoundFileNames[slot] = parse.profile.names[slot];
  }
  if (!parse.ok) damaged();
}

void WriteChassisProfile(const Globals& g) {
  WriteFileAtomically(ProfilePath(g), FormatProfile(g.SoundParams, g.SoundFileNames));
}

}  // namespace vornak
