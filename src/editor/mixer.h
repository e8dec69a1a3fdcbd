#pragma once
// The engine sound mixer: one engine state into the settings of the seven buffers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/ab_compare.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "input/pedal_input.h"
#include "loader/catalog.h"

namespace vornak {

using CrossfadeGains = std::array<float, 11>;

// x^3 * 18.66905 - x^2 * 240.381 + x * 1335.1287 + 126.0941 - 3500, rounded, clipped at
// 0. Throws Failure when the result does not fit 32 bits.
int32_t VolumeCurve(float x);
// rpm / 5400 * 22050 Hz, rounded to the nearest, ties to even.
int32_t PlaybackFrequencyOf(int16_t rpm);
// The crossfade position 0..10 of `rpm` between slot 1's MinRpm and slot 0's MaxRpm.
// Throws Failure on a zero span or a 16-bit overflow of the differences.
int CrossfadeStep(int16_t rpm, int16_t min_rpm_1, int16_t max_rpm_0);

// Everything a mixing pass reads besides the parameters: the engine state, the pedal
// reading and the editor's switches.
struct MixerInputs {
  int16_t EngineRpm = 0;
  int32_t PlaybackFrequency = 0;
  bool OnThrottleSelected = true;    // OptThrottle(0)
  bool OffThrottleSelected = false;  // OptThrottle(1)
  bool PedalMode = false;
  int32_t PedalValue = 0;
  std::array<bool, kSlotCount> Enabled{true, true, true, true, true, true, true};  // Check1
};

// What one mixing pass does to one slot.
struct SlotSetting {
  enum class Kind : uint8_t {
    LeaveAlone,  // a type outside 0..6: neither rate nor volume is set
    Silenced,    // its type's condition fails: volume kSilentVolume, rate untouched
    Heard,       // the rate first when pitched, then the volume
  };
  Kind kind = Kind::LeaveAlone;
  bool pitched = false;
  int32_t frequency = 0;  // Hz, when pitched
  int32_t volume = 0;     // hundredths of a decibel (kSilentVolume for a clear ENABLE box)
  bool operator==(const SlotSetting&) const = default;
};

struct MixSettings {
  std::array<SlotSetting, kSlotCount> by_slot{};
  // The first slot whose volume has no value (a zero crossfade span, a 16-bit overflow,
  // a level beyond 32 bits), kSlotCount when none. The pass ends there, after that
  // slot's rate: its volume and the later slots stay unset.
  int failed_slot = kSlotCount;
  std::string failure;  // why, when a slot failed
};

bool RpmInRange(const SoundParamTable& params, int slot, int16_t rpm);
bool RpmAtOrAboveMin(const SoundParamTable& params, int slot, int16_t rpm);
bool IsOnThrottle(const MixerInputs& in);
bool IsOffThrottle(const MixerInputs& in);
// The volume of a slot whose type makes it heard, by the cubic curve (and for slots 0
// and 1 the crossfade); kSilentVolume when its ENABLE box is clear. Throws Failure as
// CrossfadeStep and VolumeCurve do.
int32_t ChannelVolume(const SoundParamTable& params, const CrossfadeGains& crossfade, const MixerInputs& in, int slot);
// The mixing rules: what a pass over slots 0..6 sets. Self-contained and without
// allocation unless a slot fails, so it can be evaluated for many engine speeds.
MixSettings Mix(const SoundParamTable& params, const CrossfadeGains& crossfade, const MixerInputs& in);

// Hands one pass's settings to a group of the bank, slot by slot in order, a pitched
// slot's rate before its volume; at the mix's failed slot, after its rate, throws its
// failure. `sent`, when given, notes what reached the bank.
void SendPass(const MixSettings& mix, SoundBank& bank, int group, PassSent* sent = nullptr);

// The mixer of the editor window: reads the engine state and the window's switches and
// hands the pass's settings to the sound bank.
class Mixer {
 public:
  Mixer(const ChassisSetting& setting, const AbPlayback& ab, EditorState& state, SoundBank& bank, PedalInput& pedal,
        EditorView& view, std::vector<std::string>* const& trace);

  // One pass: slots 0..6 in order, each rate before its volume. Throws Failure where a
  // slot has no volume or the bank refuses a value; the slots before it are set. With a
  // comparison under way the other setting's pass follows on the bank's second group,
  // for the same engine state.
  void MixEngineSound();
  // Sets the volume of a heard slot (ChannelVolume) in the bank.
  void SetChannelVolume(int slot);
  MixerInputs Inputs() const;

 private:
  void MixOther();

  const ChassisSetting& m_setting;
  const AbPlayback& m_ab;
  EditorState& m_state;
  SoundBank& m_bank;
  PedalInput& m_pedal;
  EditorView& m_view;
  std::vector<std::string>* const& m_trace;
};

}  // namespace vornak
