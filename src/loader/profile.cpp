#include "loader/profile.h"

#include <cmath>
#include <optional>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/printable.h"

namespace vornak {
namespace {

// Walks a profile text item by item, the way the file has always been read.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : m_text(text) {}

  // Next raw item; nullopt at the end of the text. Running out is the parser's failure
  // to report, not the reader's: the reader cannot tell whether an item was still due.
  std::optional<std::string> Next(bool* quoted) {
    *quoted = false;
    if (m_pos >= m_text.size()) return std::nullopt;
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    std::string item;
    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
      *quoted = true;
      ++m_pos;
      // A quote that is never closed runs to the end of its line.
      while (m_pos < m_text.size() && m_text[m_pos] != '"' && !IsLineEnd(m_text[m_pos])) item += m_text[m_pos++];
      if (m_pos < m_text.size() && m_text[m_pos] == '"') ++m_pos;
      // Whatever follows the closing quote up to the separator is not part of the name.
      while (m_pos < m_text.size() && m_text[m_pos] != ',' && !IsLineEnd(m_text[m_pos])) ++m_pos;
    } else {
      while (m_pos < m_text.size() && m_text[m_pos] != ',' && !IsLineEnd(m_text[m_pos])) item += m_text[m_pos++];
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

constexpr const char* kItemNames[5] = {"Type", "MinRpm", "MaxRpm", "Volume", "file name"};

std::string ItemLabel(int index) {
  return "item " + std::to_string(index + 1) + " of " + std::to_string(kProfileItems) + " (slot " +
         std::to_string(index / 5) + " " + kItemNames[index % 5] + ")";
}

}  // namespace

ChassisSetting ParseProfile(std::string_view text) {
  ChassisSetting profile;
  ItemReader reader(text);
  for (int index = 0; index < kProfileItems; ++index) {
    const int slot = index / 5, field = index % 5;
    bool quoted = false;
    const auto item = reader.Next(&quoted);
    if (!item) throw ProfileDamaged("the text ends before " + ItemLabel(index), profile, index);
    if (field == 4) {
      profile.SoundFileNames[slot] = *item;
      continue;
    }
    const double value = RoundHalfEven(LeadingNumber(*item));
    if (!(value >= -32768.0 && value <= 32767.0))
      throw ProfileDamaged(ItemLabel(index) + " \"" + item->substr(0, 40) + "\" is outside -32768..32767", profile,
                           index);
    profile.SoundParams[slot][field] = static_cast<int16_t>(value);
  }
  return profile;
}

std::string ProfileNameProblem(const std::string& name) {
  if (name.find('"') != std::string::npos)
    return "a double quote would end the name there, and the profile has no way to write one";
  if (name.find_first_of("\r\n") != std::string::npos)
    return "a line break would end the name there, and the profile has no way to write one";
  return {};
}

std::string UnstorableNameMessage(int slot, const std::string& name) {
  const std::string problem = ProfileNameProblem(name);
  if (problem.empty()) return {};
  return "Sound " + std::to_string(slot) + " names the recording " + Quoted(Printable(name)) +
         ", which the profile (qelta.ini) cannot hold: " + problem + ". Rename the file without it.";
}

std::string FormatProfile(const SoundParamTable& params, const std::array<std::string, kSlotCount>& names) {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (const std::string refusal = UnstorableNameMessage(slot, names[slot]); !refusal.empty()) throw Failure(refusal);
  std::string text;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (int field = 0; field < 4; ++field) text += std::to_string(params[slot][field]) + ",";
    text += "\"" + names[slot] + "\"\r\n";
  }
  return text;
}

void ReadChassisProfile(const std::string& path, ChassisSetting& setting, Host& host) {
  const auto damaged = [&]() {
    host.ShowMessage(kProfileDamagedMessage, Icon::Warning, kLoaderTitle);
    host.EndProgram(kEndedByFailure);
  };
  if (!FileExists(path)) {
    // Names that differ only in case are not guessed between: the user is told which.
    const std::string ambiguity = CaseAmbiguity(path);
    host.ShowMessage(ambiguity.empty() ? std::string(kProfileMissingMessage)
                                       : std::string(kProfileMissingMessage) + "\n\n" + ambiguity,
                     Icon::Warning, kLoaderTitle);
    return;
  }
  ChassisSetting read;
  try {
    read = ParseProfile(ReadFileBytes(path));
  } catch (const ProfileDamaged& damage) {
    // Items read before the damage are already in the setting, as they always were.
    for (int i = 0; i < damage.ItemsRead(); ++i) {
      const int slot = i / 5, field = i % 5;
      if (field < 4)
        setting.SoundParams[slot][field] = damage.Partial().SoundParams[slot][field];
      else
        setting.SoundFileNames[slot] = damage.Partial().SoundFileNames[slot];
    }
    damaged();
  } catch (const Failure& unreadable) {
    // Not damaged: no permission or a disk error. The user is told which, and the
    // program ends as for a damaged file.
    host.ShowMessage(std::string(kProfileUnreadableMessage) + "\n\n" + Sentence(unreadable.what()) +
                         " Make it readable, then start again.",
                     Icon::Warning, kLoaderTitle);
    host.EndProgram(kEndedByFailure);
  }
  setting = read;
}

void WriteChassisProfile(const std::string& path, const ChassisSetting& setting) {
  WriteFileAtomically(path, FormatProfile(setting));
}

}  // namespace vornak
