#include "loader/options_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Replaces the data line of the first line holding `key`; false when no line holds it.
bool PatchEntry(std::vector<std::string>& lines, const std::string& key, const std::string& label,
                const std::string& value_text, OptionsPatch& report) {
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].find(key) == std::string::npos) continue;
    if (k + 2 >= lines.size())
      throw Failure("the entry " + key + " (" + label + ") is on line " + std::to_string(k + 1) + " of " +
                    std::to_string(lines.size()) + ", so the line two below it that holds its value is missing");
    report.found.push_back({label, key, k, lines[k + 2], value_text});
    lines[k + 2] = value_text;
    return true;
  }
  report.absent_keys.push_back(key);
  return false;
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

float CrossfadeGain(const Globals& g, int i) {
  const float u = static_cast<float>(g.SoundParams[0][kVolume]);
  // x is rounded to single precision before it is scaled: the simulator's table was
  // computed that way, and the factors run in a different order than VolumeGain's.
  const float x = static_cast<float>(static_cast<double>(u) * static_cast<double>(g.CrossfadeTable.at(i)) / 100.0 * 10.0);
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
OptionsPatch PatchInPlace(const Globals& g, std::vector<std::string>& work) {
  OptionsPatch report;
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int field = 0; field < 4; ++field) {
      const int16_t value = g.SoundParams[slot][field];
      std::string text;
      if (field == kType)
        text = TypeValueText(value);
      else if (field == kVolume)
        text = HexByteImage(VolumeGain(value));
      else
        text = HexByteImage(static_cast<float>(value));
      PatchEntry(work, g.PatchAddressKeys[slot][field], "slot " + std::to_string(slot) + " " + kFieldNames[field],
                 text, report);
    }
  const auto keys = CrossfadeKeys();
  for (int i = 0; i < kCrossfadeCount; ++i)
    PatchEntry(work, keys[i], "crossfade " + std::to_string(i), HexByteImage(CrossfadeGain(g, i)), report);
  return report;
}

}  // namespace

OptionsPatch PatchOptionsLines(const Globals& g, std::vector<std::string>& lines) {
  std::vector<std::string> work = lines;
  OptionsPatch report = PatchInPlace(g, work);
  lines = std::move(work);
  return report;
}

void PatchOptionsFile(const Globals& g, OptionsFileContent& file) {
  OptionsFileContent patched = file;
  PatchInPlace(g, patched.lines);
  WriteFileAtomically(OptionsFilePath(g), JoinOptionsLines(patched));
  file = std::move(patched);
}

}  // namespace vornak
