// The RPM map's values: one call of the mixer's rules per column and throttle state.
#include "editor/rpm_map.h"

#include <algorithm>
#include <cmath>

#include "platform/numbers.h"

namespace vornak {
namespace {

// Fills a grid of cells by running the mixer once per column and throttle state and sorting each
// slot's result into a kind. BuildRpmMap fixes the speed axis first, because both throttle states
// mix for the same column speeds. Speeds outside 16 bits are held at the nearest limit here, so a
// wide range still gives a map.
int16_t Clamp16(double value) { return static_cast<int16_t>(std::clamp(RoundHalfEven(value), -32768.0, 32767.0)); }

RpmMapCell CellOf(const MixSettings& mix, int slot) {
  RpmMapCell cell;
  // With failed_slot 2, slots 0 and 1 keep their results, slot 2 is Failed and slots 3 onwards are
  // NotReached. A pass without a failure has failed_slot past the last slot, so neither test
  // applies.
  if (slot > mix.failed_slot) {
    cell.kind = RpmMapCell::Kind::NotReached;
    return cell;
  }
  const SlotSetting& s = mix.by_slot[slot];
  if (slot == mix.failed_slot) {
    cell.kind = RpmMapCell::Kind::Failed;
    return cell;
  }
  switch (s.kind) {
    case SlotSetting::Kind::LeaveAlone:
      cell.kind = RpmMapCell::Kind::LeftAlone;
      break;
    case SlotSetting::Kind::Silenced:
      cell.kind = RpmMapCell::Kind::Silenced;
      break;
    case SlotSetting::Kind::Heard:
      cell.kind = RpmMapCell::Kind::Heard;
      cell.pitched = s.pitched;
      cell.volume = s.volume;
      cell.frequency = s.frequency;
      break;
  }
  return cell;
}

}  // namespace

MixerInputs SliderPassInputs(int16_t rpm, int throttle, const std::array<bool, kSlotCount>& enabled) {
  MixerInputs in;
  in.EngineRpm = rpm;
  in.PlaybackFrequency = PlaybackFrequencyOf(rpm);
  // A throttle value other than the two constants selects neither button.
  in.OnThrottleSelected = throttle == kOnThrottle;
  in.OffThrottleSelected = throttle == kOffThrottle;
  in.PedalMode = false;
  in.Enabled = enabled;
  return in;
}

RpmMap BuildRpmMap(const SoundParamTable& params, const CrossfadeGains& gains,
                   const std::array<bool, kSlotCount>& enabled, RpmRange range, int columns) {
  RpmMap map;
  // Zero or negative counts become one column, which keeps the resizes below valid.
  columns = std::max(columns, 1);
  // The slider's ends as Slider Play sets them; a minimum above the maximum is a
  // reversed bar over the same speeds.
  const int16_t a = Clamp16(range.low);
  const int16_t b = Clamp16(range.high);
  map.low = std::min(a, b);
  map.high = std::max(a, b);
  map.rpm.resize(static_cast<size_t>(columns));
  const double span = static_cast<double>(map.high) - map.low;
  // Dividing by columns - 1 puts the last column on high: 1000 to 7000 in 4 columns gives 1000,
  // 3000, 5000 and 7000. A single column shows low and skips the division by zero.
  for (int i = 0; i < columns; ++i)
    map.rpm[static_cast<size_t>(i)] = columns == 1 ? map.low : Clamp16(map.low + span * i / (columns - 1));
  for (auto& slot : map.cells)
    for (auto& row : slot) row.resize(static_cast<size_t>(columns));
  for (int throttle : {kOnThrottle, kOffThrottle}) {
    for (int i = 0; i < columns; ++i) {
      const MixSettings mix = Mix(params, gains, SliderPassInputs(map.rpm[static_cast<size_t>(i)], throttle, enabled));
      // Only the first message is kept. On throttle runs first, from the lowest speed up, so an
      // off throttle failure shows only when on throttle had none.
      if (mix.failed_slot < kSlotCount && map.failure.empty()) map.failure = mix.failure;
      for (int slot = 0; slot < kSlotCount; ++slot)
        map.cells[slot][throttle][static_cast<size_t>(i)] = CellOf(mix, slot);
    }
  }
  return map;
}

}  // namespace vornak
