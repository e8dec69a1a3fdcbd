#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vornak {

inline constexpr int kSlotCount = 7;

// Fields of one slot of SoundParams, by number.
enum Field : int { kType = 0, kMinRpm = 1, kMaxRpm = 2, kVolume = 3 };

using SoundParamTable = std::array<std::array<int16_t, 4>, kSlotCount>;

// One setting of a chassis's seven sound channels: what its profile holds, what the
// Editor edits and what an install writes. A plain value: a copy is a second setting.
struct ChassisSetting {
  SoundParamTable SoundParams{};
  std::array<std::string, kSlotCount> SoundFileNames;  // bare file names in the chassis folder

  bool operator==(const ChassisSetting&) const = default;
};

}  // namespace vornak
