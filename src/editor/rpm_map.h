#pragma once
// The RPM map: what the mixer gives each slot across the slider's speed range, on and
// off throttle, one mixing pass per column. Every value is the mixer's own (Mix).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/mixer.h"
#include "editor/preview.h"
#include "loader/catalog.h"

namespace vornak {

inline constexpr int kOnThrottle = 0;
inline constexpr int kOffThrottle = 1;

struct RpmMapCell {
  enum class Kind : uint8_t {
    LeftAlone,   // a type outside 0..6: the pass sets neither rate nor volume
    Silenced,    // the type's condition fails
    Heard,       // volume (kSilentVolume when the ENABLE box is clear), rate when pitched
    Failed,      // the pass has no volume for this slot (see RpmMap::failure)
    NotReached,  // a slot after the failed one: that pass ends before it
  };
  Kind kind = Kind::LeftAlone;
  bool pitched = false;
  int32_t volume = 0;     // hundredths of a decibel, when heard
  int32_t frequency = 0;  // Hz, when heard and pitched
  bool operator==(const RpmMapCell&) const = default;
};

struct RpmMap {
  // The x axis: the lower and upper end of the speed range (a reversed range is
  // turned round), and the engine speed each column mixes for, as the scroll bar
  // holds it (an integer, from low at the first column to high at the last).
  int16_t low = 0;
  int16_t high = 0;
  std::vector<int16_t> rpm;
  // [slot][kOnThrottle or kOffThrottle][column]
  std::array<std::array<std::vector<RpmMapCell>, 2>, kSlotCount> cells;
  std::string failure;  // why the first failing pass failed; empty when none did

  int Columns() const { return static_cast<int>(rpm.size()); }
  const RpmMapCell& At(int slot, int throttle, int column) const { return cells[slot][throttle][column]; }
};

// The mixer's inputs of a slider pass at `rpm` with one throttle button selected and
// the given ENABLE boxes.
MixerInputs SliderPassInputs(int16_t rpm, int throttle, const std::array<bool, kSlotCount>& enabled);

// Calls Mix for each of `columns` speeds over `range` (at least one column), once on
// throttle and once off throttle.
RpmMap BuildRpmMap(const SoundParamTable& params, const CrossfadeGains& gains,
                   const std::array<bool, kSlotCount>& enabled, RpmRange range, int columns);

// What the RPM map shows for the grid as it stands: the validation's first finding,
// or (when there is none) the map of the values StoreGrid would store.
struct GridMap {
  std::string problem;
  SoundParamTable values{};                                                        // what the map was built from
  std::array<bool, kSlotCount> enabled{true, true, true, true, true, true, true};  // and the ENABLE boxes
  RpmMap map;
};

}  // namespace vornak
