#include "loader/options_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

constexpr double kBase = 2.71828;  // the simulator's constant, not Euler's number
constexpr double kVolumeScale = 0.937285;
constexpr double kGainFactor = 0.00029196;

constexpr const char* kFieldNames[4] = {"Type", "MinRpm", "MaxRpm", "Volume"};

std::string HexDigits(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Which lines hold which key, kept up to date as the patch rewrites lines, so that each
// key's first line is looked up rather than searched for in every line of the file.
// Every key is the same eight characters around the same four hex digits, so one scan
// for those digits finds every key a line holds; should the keys ever differ in shape,
// each line is searched for each key instead.
class KeyLines {
 public:
  KeyLines(const std::vector<std::string>& lines, std::vector<std::string> keys)
      : m_lines(lines), m_keys(std::move(keys)) {
    for (size_t n = 0; n < m_keys.size(); ++n) m_by_text.push_back({m_keys[n], n});
    std::sort(m_by_text.begin(), m_by_text.end());
    const size_t core_at = m_keys.empty() ? std::string::npos : m_keys[0].find(kCore);
    m_shaped = core_at != std::string::npos;
    for (size_t n = 0; n < m_keys.size(); ++n)
      if (m_keys[n].size() != m_keys[0].size() || m_keys[n].find(kCore) != core_at ||
          (n > 0 && m_by_text[n].first == m_by_text[n - 1].first))
        m_shaped = false;
    m_core_at = core_at;
    for (size_t k = 0; k < lines.size(); ++k) AddHits(k, lines[k], m_hits.size());
  }

  // The first line holding key n, or lines.size(); `at` is where the key starts in it.
  size_t FirstLine(size_t n, size_t& at) const {
    for (const Hit& hit : m_hits)
      if (hit.key == n) {
        at = hit.at;
        return hit.line;
      }
    return m_lines.size();
  }

  // A key whose first line is line k, or Count() when there is none.
  size_t EntryOn(size_t k) const {
    auto hit =
        std::lower_bound(m_hits.begin(), m_hits.end(), k, [](const Hit& h, size_t line) { return h.line < line; });
    size_t at = 0;
    for (; hit != m_hits.end() && hit->line == k; ++hit)
      if (FirstLine(hit->key, at) == k) return hit->key;
    return m_keys.size();
  }

  // Line k is about to be replaced by `text`.
  void Rewriting(size_t k, const std::string& text) {
    const auto first =
        std::lower_bound(m_hits.begin(), m_hits.end(), k, [](const Hit& h, size_t line) { return h.line < line; });
    auto last = first;
    while (last != m_hits.end() && last->line == k) ++last;
    const size_t at = static_cast<size_t>(first - m_hits.begin());
    m_hits.erase(first, last);
    AddHits(k, text, at);
  }

  const std::string& Key(size_t n) const { return m_keys[n]; }
  size_t Count() const { return m_keys.size(); }

 private:
  static constexpr std::string_view kCore = "A0D1";
  struct Hit {
    size_t line;
    size_t key;
    size_t at;  // where the key first starts in its line
  };

  // Inserts at `at` a hit of line k for each key `line` holds, each key once.
  void AddHits(size_t k, std::string_view line, size_t at) {
    const size_t from = at;
    auto add = [&](size_t n, size_t where) {
      for (size_t i = from; i < at; ++i)
        if (m_hits[i].key == n) return;
      m_hits.insert(m_hits.begin() + static_cast<std::ptrdiff_t>(at++), Hit{k, n, where});
    };
    if (!m_shaped) {
      for (size_t n = 0; n < m_keys.size(); ++n)
        if (const size_t where = line.find(m_keys[n]); where != std::string_view::npos) add(n, where);
      return;
    }
    const size_t size = m_keys[0].size();
    for (size_t p = line.find(kCore); p != std::string_view::npos; p = line.find(kCore, p + 1)) {
      if (p < m_core_at || p - m_core_at + size > line.size()) continue;
      const std::string_view text = line.substr(p - m_core_at, size);
      const auto found = std::lower_bound(m_by_text.begin(), m_by_text.end(), text,
                                          [](const auto& entry, std::string_view t) { return entry.first < t; });
      if (found != m_by_text.end() && found->first == text) add(found->second, p - m_core_at);
    }
  }

  const std::vector<std::string>& m_lines;
  const std::vector<std::string> m_keys;
  std::vector<std::pair<std::string_view, size_t>> m_by_text;  // sorted by text
  bool m_shaped = true;
  size_t m_core_at = 0;
  std::vector<Hit> m_hits;  // by line, then in the order found
};

// "slot 3 MaxRpm" or "crossfade 7": key n in patch order.
std::string EntryLabel(size_t n) {
  constexpr size_t kSlotKeys = static_cast<size_t>(kSlotCount) * 4;
  if (n < kSlotKeys) return "slot " + std::to_string(n / 4) + " " + kFieldNames[n % 4];
  return "crossfade " + std::to_string(n - kSlotKeys);
}

// Where `line` holds a CR or LF byte at or after `from`, or npos. The split removed every
// line end of the file's own kind, so any such byte is one of another kind.
size_t StrayLineEnd(std::string_view line, size_t from) {
  return std::min(line.find('\r', from), line.find('\n', from));
}

std::string ByteName(char c) { return c == '\r' ? "a CR" : "an LF"; }

// Replaces the data line of the first line holding key n; false when no line holds it.
bool PatchEntry(std::vector<std::string>& lines, KeyLines& key_lines, size_t n, const std::string& value_text,
                OptionsPatch& report) {
  const std::string& key = key_lines.Key(n);
  size_t at = 0;
  const size_t k = key_lines.FirstLine(n, at);
  if (k == lines.size()) {
    report.absent_keys.push_back(key);
    return false;
  }
  const std::string label = EntryLabel(n);
  const auto entry = [&] { return "the entry " + key + " (" + label + ") on line " + std::to_string(k + 1); };
  // A line end of another kind after the key means this entry was written with other line
  // ends than the file's, and two lines down may be another entry's markup. The data
  // line's own bytes do not move it, and it is replaced whole, so they are not looked at;
  // but if it is where another entry's key is found, the value would destroy that entry.
  size_t stray_line = k, stray = StrayLineEnd(lines[k], at);
  if (stray == std::string::npos && k + 1 < lines.size()) stray = StrayLineEnd(lines[++stray_line], 0);
  if (stray != std::string::npos)
    throw Failure(entry() + " is followed by " + ByteName(lines[stray_line][stray]) + " on line " +
                  std::to_string(stray_line + 1) +
                  ", a line end of another kind than the file's, so it is unclear "
                  "which line below holds its value");
  if (k + 2 >= lines.size())
    throw Failure("the entry " + key + " (" + label + ") is on line " + std::to_string(k + 1) + " of " +
                  std::to_string(lines.size()) + ", so the line two below it that holds its value is missing");
  if (const size_t other = key_lines.EntryOn(k + 2); other != key_lines.Count())
    throw Failure(entry() + " has its value two lines below, on line " + std::to_string(k + 3) +
                  ", which holds the entry " + key_lines.Key(other) + " (" + EntryLabel(other) +
                  ") that the value would overwrite");
  report.found.push_back({label, key, k, lines[k + 2], value_text});
  key_lines.Rewriting(k + 2, value_text);
  lines[k + 2] = value_text;
  return true;
}

}  // namespace

std::string HexByteImage(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF,
                (bits >> 24) & 0xFF);
  return text;
}

std::string TypeValueText(int16_t type) { return "0" + HexDigits(static_cast<uint16_t>(type)) + "000000"; }

float VolumeGain(int16_t volume) {
  const double e = static_cast<double>(volume) / 100.0 * kVolumeScale * 10.0;
  return static_cast<float>(std::pow(kBase, e) * kGainFactor);
}

float CrossfadeGain(const SoundParamTable& params, int i) {
  const float u = static_cast<float>(params[0][kVolume]);
  // x is rounded to single precision before it is scaled: the simulator's table was
  // computed that way, and the factors run in a different order than VolumeGain's.
  const float x =
      static_cast<float>(static_cast<double>(u) * static_cast<double>(BuiltInCrossfadeTable().at(i)) / 100.0 * 10.0);
  const double e = static_cast<double>(x) * kVolumeScale;
  return static_cast<float>(std::pow(kBase, e) * kGainFactor);
}

std::array<std::string, kCrossfadeCount> CrossfadeKeys() {
  const uint32_t base = static_cast<uint32_t>(std::strtoul("00A0D1D0", nullptr, 16));
  std::array<std::string, kCrossfadeCount> keys;
  for (int i = 0; i < kCrossfadeCount; ++i) keys[i] = "00" + HexDigits(base + 4 * static_cast<uint32_t>(i));
  return keys;
}

namespace {

// Patches `work` in place; may throw half-way, so callers hand it a copy.
OptionsPatch PatchInPlace(const SoundParamTable& params, std::vector<std::string>& work) {
  // Patch order: slots 0..6 by field, then the crossfade points; key n is patched n-th.
  std::vector<std::string> keys;
  for (const auto& slot_keys : BuiltInPatchAddressKeys()) keys.insert(keys.end(), slot_keys.begin(), slot_keys.end());
  for (const auto& key : CrossfadeKeys()) keys.push_back(key);
  KeyLines key_lines(work, std::move(keys));

  OptionsPatch report;
  report.found.reserve(kSlotCount * 4 + kCrossfadeCount);
  size_t n = 0;
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int field = 0; field < 4; ++field) {
      const int16_t value = params[slot][field];
      std::string text;
      if (field == kType)
        text = TypeValueText(value);
      else if (field == kVolume)
        text = HexByteImage(VolumeGain(value));
      else
        text = HexByteImage(static_cast<float>(value));
      PatchEntry(work, key_lines, n++, text, report);
    }
  for (int i = 0; i < kCrossfadeCount; ++i)
    PatchEntry(work, key_lines, n++, HexByteImage(CrossfadeGain(params, i)), report);
  return report;
}

}  // namespace

OptionsPatch PatchOptionsLines(const SoundParamTable& params, std::vector<std::string>& lines) {
  std::vector<std::string> work = lines;
  OptionsPatch report = PatchInPlace(params, work);
  lines = std::move(work);
  return report;
}

void PatchOptionsFile(const std::string& path, const SoundParamTable& params, OptionsFileContent& file) {
  OptionsFileContent patched = file;
  PatchInPlace(params, patched.lines);
  WriteFileAtomically(path, JoinOptionsLines(patched));
  file = std::move(patched);
}

}  // namespace vornak
