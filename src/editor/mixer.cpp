// The engine sound mixer: one engine state into the seven buffers' rates and volumes.
#include "editor/mixer.h"

#include <cmath>
#include <limits>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

// Widens to 32 bits so that the difference can be checked before narrowing: 20000 minus -20000
// gives 40000 and throws.
int16_t Subtract16(int16_t a, int16_t b) {
  const int32_t r = int32_t{a} - int32_t{b};
  if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
    throw Failure("16-bit overflow in the crossfade");
  return static_cast<int16_t>(r);
}

// The condition of a type 0..6 for being heard.
bool Heard(int16_t type, const SoundParamTable& params, int slot, const MixerInputs& in) {
  // Type 0 ends in the default branch and is silenced. Types outside 0..6 do not get this far,
  // because Mix skips them.
  switch (type) {
    case 1:
      return true;
    case 2:
      return RpmInRange(params, slot, in.EngineRpm);
    case 3:
      return IsOnThrottle(in);
    case 4:
      return IsOnThrottle(in) && RpmInRange(params, slot, in.EngineRpm);
    case 5:
      // Type 5 has no upper limit: it stays audible above the slot's Max RPM, where type 6 falls
      // silent.
      return IsOffThrottle(in) && RpmAtOrAboveMin(params, slot, in.EngineRpm);
    case 6:
      return IsOffThrottle(in) && RpmInRange(params, slot, in.EngineRpm);
    default:
      return false;
  }
}

}  // namespace

// x runs from 0 to 6 for volumes of 0 to 100 percent at full gain. x = 0 gives -3373.9, rounded to
// -3374; x = 3 gives -1028; x = 6 gives 15.7, rounded to 16 and clipped to 0.
int32_t VolumeCurve(float x) {
  const double v = x;
  const double r = v * v * v * 18.66905 - v * v * 240.381 + v * 1335.1287 + 126.0941 - 3500;
  const double rounded = RoundHalfEven(r);
  // Must precede the cast, since converting a double that does not fit int32_t is undefined. The
  // negated form also stops NaN.
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    throw Failure("volume level out of range");
  const auto result = static_cast<int32_t>(rounded);
  return result > 0 ? 0 : result;
}

// 5400 rpm gives 22050 Hz and 2700 rpm gives 11025 Hz. The largest int16_t speed gives about
// 133800 Hz, so the cast cannot overflow.
int32_t PlaybackFrequencyOf(int16_t rpm) {
  return static_cast<int32_t>(RoundHalfEven(static_cast<double>(rpm) / 5400 * 22050));
}

// With Snd1's Min at 2000 and Snd0's Max at 4000, 3000 rpm gives 1000 / 2000 = 0.5 and step 5. At
// 2500 rpm the 2.5 tenths round to the even step 2.
int CrossfadeStep(int16_t rpm, int16_t min_rpm_1, int16_t max_rpm_0) {
  const int16_t a = Subtract16(rpm, min_rpm_1);
  const int16_t b = Subtract16(max_rpm_0, min_rpm_1);
  if (b == 0) throw Failure("zero crossfade span");
  float d = static_cast<float>(static_cast<double>(a) / b);
  // Speeds outside the overlap stick to its ends, which keeps the step within 0..10 and so a valid
  // index into the 11 gains.
  if (d < 0) d = 0;
  if (d > 1) d = 1;
  const float tenths = static_cast<float>(static_cast<double>(d) * 10);
  return static_cast<int>(RoundHalfEven(tenths));
}

bool RpmInRange(const SoundParamTable& params, int slot, int16_t rpm) {
  return params[slot][kMinRpm] <= rpm && rpm <= params[slot][kMaxRpm];
}

bool RpmAtOrAboveMin(const SoundParamTable& params, int slot, int16_t rpm) { return rpm >= params[slot][kMinRpm]; }

// In pedal mode the throttle switch is ignored. A reading of exactly 240 is neither on nor off
// throttle, so types 3 to 6 are all silent there.
bool IsOnThrottle(const MixerInputs& in) {
  return (in.OnThrottleSelected && !in.PedalMode) || (in.PedalValue < 240 && in.PedalMode);
}

bool IsOffThrottle(const MixerInputs& in) {
  return (in.OffThrottleSelected && !in.PedalMode) || (in.PedalValue > 240 && in.PedalMode);
}

int32_t ChannelVolume(const SoundParamTable& params, const CrossfadeGains& crossfade, const MixerInputs& in, int slot) {
  float x = 0;
  if (slot == 0 || slot == 1) {
    const int step = CrossfadeStep(in.EngineRpm, params[1][kMinRpm], params[0][kMaxRpm]);
    // The pair reads the gain table from opposite ends: at step 3 slot 0 takes entry 3 and slot 1
    // takes entry 7.
    const float gain = crossfade[slot == 0 ? step : 10 - step];
    // Both take slot 0's Volume: slot 1's own plays no part.
    x = static_cast<float>(static_cast<double>(gain) * (static_cast<double>(params[0][kVolume]) / 100) * 6);
  } else {
    x = static_cast<float>(static_cast<double>(params[slot][kVolume]) / 100 * 6);
  }
  const int32_t volume = VolumeCurve(x);
  // ENABLE is tested only after the level is worked out, so a zero crossfade span throws even for
  // a slot whose box is clear.
  return in.Enabled[slot] ? volume : kSilentVolume;
}

MixSettings Mix(const SoundParamTable& params, const CrossfadeGains& crossfade, const MixerInputs& in) {
  MixSettings out;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const int16_t type = params[slot][kType];
    SlotSetting& s = out.by_slot[slot];
    // The slot keeps its default LeaveAlone, which SendPass skips.
    if (type < 0 || type > 6) continue;
    if (!Heard(type, params, slot, in)) {
      s.kind = SlotSetting::Kind::Silenced;
      s.volume = kSilentVolume;
      continue;
    }
    s.kind = SlotSetting::Kind::Heard;
    // Types 1 and 5 play at whatever rate their buffer has.
    s.pitched = type != 1 && type != 5;
    if (s.pitched) s.frequency = in.PlaybackFrequency;
    // Kind and rate are already filled in, so SendPass can still set the failed slot's rate before
    // it throws. The failure is returned as data, which lets a caller evaluate a mix without
    // touching a bank.
    try {
      s.volume = ChannelVolume(params, crossfade, in, slot);
    } catch (const Failure& failure) {
      out.failed_slot = slot;
      out.failure = failure.what();
      return out;
    }
  }
  return out;
}

// The trace is a reference to a pointer, so a list attached or removed later takes effect at the
// next pass.
Mixer::Mixer(const ChassisSetting& setting, const AbPlayback& ab, EditorState& state, SoundBank& bank,
             PedalInput& pedal, EditorView& view, std::vector<std::string>* const& trace)
    : m_setting(setting), m_ab(ab), m_state(state), m_bank(bank), m_pedal(pedal), m_view(view), m_trace(trace) {}

// Takes the switches afresh for each mix, so a changed ENABLE box or throttle switch counts from
// the next pass on.
MixerInputs Mixer::Inputs() const {
  MixerInputs in;
  in.EngineRpm = m_state.EngineRpm;
  in.PlaybackFrequency = m_state.PlaybackFrequency;
  in.OnThrottleSelected = m_view.ThrottleSelected(0);
  in.OffThrottleSelected = m_view.ThrottleSelected(1);
  in.PedalMode = m_state.PedalMode;
  in.PedalValue = m_pedal.PedalValue;
  for (int slot = 0; slot < kSlotCount; ++slot) in.Enabled[slot] = m_view.EnableTicked(slot);
  return in;
}

void SendPass(const MixSettings& mix, SoundBank& bank, int group, PassSent* sent) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SlotSetting& s = mix.by_slot[slot];
    if (s.kind == SlotSetting::Kind::LeaveAlone) continue;
    const auto bank_slot = static_cast<int16_t>(slot);
    if (s.pitched) {
      bank.SetSlotFrequency(bank_slot, s.frequency, group);
      // Noted only after the bank call returns, so a rate the bank refused with an exception is
      // not reported as sent.
      if (sent) (*sent)[slot].frequency_set = true;
      if (sent) (*sent)[slot].frequency = s.frequency;
    }
    // Sits between rate and volume to keep the order promised for a failed slot. Without a failure
    // failed_slot is kSlotCount, which the loop index never reaches.
    if (slot == mix.failed_slot) throw Failure(mix.failure);
    bank.SetSlotVolume(bank_slot, s.volume, group);
    if (sent) (*sent)[slot].volume_set = true;
    if (sent) (*sent)[slot].volume = s.volume;
  }
}

void Mixer::MixEngineSound() {
  if (m_trace) m_trace->push_back("mix " + std::to_string(m_state.EngineRpm));
  // Worked out before BeginPass, so the pass on the bank is open only while values are handed
  // over.
  const MixSettings mix = Mix(m_setting.SoundParams, BuiltInCrossfadeTable(), Inputs());
  // The view learns what reached the bank, also when a call fails part way.
  PassSent sent{};
  // The pass's values reach the mixer together, also those sent before a failure.
  struct PassScope {
    SoundBank& bank;
    // The scope lasts to the end of the method and so takes in MixOther: both groups' values fall
    // within one pass. EndPass runs on an exception as well.
    explicit PassScope(SoundBank& b) : bank(b) { bank.BeginPass(); }
    ~PassScope() { bank.EndPass(); }
  } scope(m_bank);
  try {
    SendPass(mix, m_bank, kShownGroup, &sent);
  } catch (...) {
    m_view.ShowSent(m_state.EngineRpm, sent);
    throw;
  }
  m_view.ShowSent(m_state.EngineRpm, sent);
  // Needs other_loaded, as the second group has its sounds only after LoadOtherSounds has
  // finished. ShowSent has already run, so the view hears only of the shown group.
  if (m_ab.other && m_ab.other_loaded) MixOther();
}

void Mixer::MixOther() {
  SendPass(Mix(m_ab.other->SoundParams, BuiltInCrossfadeTable(), Inputs()), m_bank, kOtherGroup);
}

// Tests neither the slot's type nor its speed range, so the caller must know that the slot is
// heard.
void Mixer::SetChannelVolume(int slot) {
  m_bank.SetSlotVolume(static_cast<int16_t>(slot),
                       ChannelVolume(m_setting.SoundParams, BuiltInCrossfadeTable(), Inputs(), slot));
}

}  // namespace vornak
