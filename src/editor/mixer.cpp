// The engine sound mixer: one engine state into the seven buffers' rates and volumes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "editor/editor_core.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

int16_t Subtract16(int16_t a, int16_t b) {
  const int32_t r = int32_t{a} - int32_t{b};
  if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
    throw Failure("16-bit overflow in the crossfade");
  return static_cast<int16_t>(r);
}

}  // namespace

int32_t VolumeCurve(float x) {
  const double v = x;
  const double r = v * v * v * 18.66905 - v * v * 240.381 + v * 1335.1287 + 126.0941 - 3500;
  const double rounded = RoundHalfEven(r);
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    throw Failure("volume level out of range");
  const auto result = static_cast<int32_t>(rounded);
  return result > 0 ? 0 : result;
}

int32_t PlaybackFrequencyOf(int16_t rpm) {
  return static_cast<int32_t>(RoundHalfEven(static_cast<double>(rpm) / 5400 * 22050));
}

int CrossfadeStep(int16_t rpm, int16_t min_rpm_1, int16_t max_rpm_0) {
  const int16_t a = Subtract16(rpm, min_rpm_1);
  const int16_t b = Subtract16(max_rpm_0, min_rpm_1);
  if (b == 0) throw Failure("zero crossfade span");
  float d = static_cast<float>(static_cast<double>(a) / b);
  if (d < 0) d = 0;
  if (d > 1) d = 1;
  const float tenths = static_cast<float>(static_cast<double>(d) * 10);
  return static_cast<int>(RoundHalfEven(tenths));
}

bool EditorCore::RpmInRange(int slot) const {
  const auto& p = m_g.SoundParams[slot];
  return p[kMinRpm] <= m_state.EngineRpm && m_state.EngineRpm <= p[kMaxRpm];
}

bool EditorCore::RpmAtOrAboveMin(int slot) const { return m_state.EngineRpm >= m_g.SoundParams[slot][kMinRpm]; }

bool EditorCore::IsOnThrottle() const {
  return (m_view.ThrottleSelected(0) && !m_state.PedalMode) || (m_pedal.PedalValue < 240 && m_state.PedalMode);
}

bool EditorCore::IsOffThrottle() const {
  return (m_view.ThrottleSelected(1) && !m_state.PedalMode) || (m_pedal.PedalValue > 240 && m_state.PedalMode);
}

void EditorCore::MixEngineSound() {
  Note([&] { return "mix " + std::to_string(m_state.EngineRpm); });
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const int16_t type = m_g.SoundParams[slot][kType];
    if (type < 0 || type > 6) continue;
    bool heard = false;
    switch (type) {
      case 0: heard = false; break;
      case 1: heard = true; break;
      case 2: heard = RpmInRange(slot); break;
      case 3: heard = IsOnThrottle(); break;
      case 4: {
        const bool throttle = IsOnThrottle();
        heard = RpmInRange(slot) && throttle;
        break;
      }
      case 5: {
        const bool throttle = IsOffThrottle();
        heard = RpmAtOrAboveMin(slot) && throttle;
        break;
      }
      case 6: {
        const bool throttle = IsOffThrottle();
        heard = RpmInRange(slot) && throttle;
        break;
      }
    }
    if (!heard) {
      m_bank.SetSlotVolume(static_cast<int16_t>(slot), kSilentVolume);
      continue;
    }
    if (type == 2 || type == 3 || type == 4 || type == 6)
      m_bank.SetSlotFrequency(static_cast<int16_t>(slot), m_state.PlaybackFrequency);
    SetChannelVolume(slot);
  }
}

void EditorCore::SetChannelVolume(int slot) {
  const auto& p = m_g.SoundParams;
  float x = 0;
  if (slot == 0 || slot == 1) {
    const int step = CrossfadeStep(m_state.EngineRpm, p[1][kMinRpm], p[0][kMaxRpm]);
    const float gain = m_g.CrossfadeTable[slot == 0 ? step : 10 - step];
    x = static_cast<float>(static_cast<double>(gain) * (static_cast<double>(p[0][kVolume]) / 100) * 6);
  } else {
    x = static_cast<float>(static_cast<double>(p[slot][kVolume]) / 100 * 6);
  }
  int32_t volume = VolumeCurve(x);
  if (!m_view.EnableTicked(slot)) volume = kSilentVolume;
  m_bank.SetSlotVolume(static_cast<int16_t>(slot), volume);
}

void EditorCore::WaitSeconds(double seconds) {
  const double end = RoundHalfEven(seconds * 1000 + static_cast<double>(m_host.TickCount()));
  const double limit = std::numeric_limits<int32_t>::max();
  // The deadline is a 32-bit tick like the counter it is compared with.
  const auto deadline = static_cast<int32_t>(std::clamp(end, -limit - 1, limit));
  m_host.PumpEventsUntil(deadline);
}

}  // namespace vornak
