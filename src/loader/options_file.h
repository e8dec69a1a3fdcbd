#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "loader/options_lines.h"

namespace vornak {

inline constexpr int kCrossfadeCount = 11;

// The little-endian bytes of the single-precision encoding, two upper-case hex digits each.
std::string HexByteImage(float value);

// "0", the upper-case hex digits of the 16-bit value (negative: its two's complement),
// then "000000".
std::string TypeValueText(int16_t type);

// 2.71828 ^ (v / 100 * 0.937285 * 10) * 0.00029196, in double, rounded to single.
float VolumeGain(int16_t volume);

// Gain of crossfade point i (0..10) from slot 0's volume and the crossfade table's point i.
float CrossfadeGain(const SoundParamTable& params, int i);

// The eleven crossfade keys, built from "00A0D1D0" on every call.
std::array<std::string, kCrossfadeCount> CrossfadeKeys();

// One entry of the options file that the patch found.
struct OptionsEntryPatch {
  std::string label;  // "slot 3 MaxRpm", "crossfade 7"
  std::string key;
  size_t key_line = 0;   // index of the line holding the key; the data line is key_line + 2
  std::string old_text;  // the data line as it was when this entry was patched
  std::string new_text;
  bool Changes() const { return old_text != new_text; }
};

struct OptionsPatch {
  std::vector<OptionsEntryPatch> found;  // in patch order: slots 0..6 by field, then crossfade 0..10
  std::vector<std::string> absent_keys;
};

// Patches the 28 slot entries and the 11 crossfade entries of `lines`: the first line
// holding a key (exact, case-sensitive) names its entry, and the line two below it is
// replaced whole by the value text. Throws Failure naming the entry and its line, and
// leaves `lines` as they were, when the line two below is uncertain or not the entry's
// own: a key on one of the last two lines, a CR or LF byte (a line end other than the
// file's) after the key in its line or in the line below it, or the line the value would
// replace being where another key is first found.
OptionsPatch PatchOptionsLines(const SoundParamTable& params, std::vector<std::string>& lines);

// Patches `file` and writes it to `path` (OptionsFilePath of the current mod),
// atomically, with the file's own line end after every line. Throws Failure (nothing
// written, `file` unchanged) when the patch or the write fails.
void PatchOptionsFile(const std::string& path, const SoundParamTable& params, OptionsFileContent& file);

}  // namespace vornak
