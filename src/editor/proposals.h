#pragma once
// Bands and levels proposed from the recordings themselves: each slot's MIN and MAX RPM
// from the engine speed its recording holds, and each slot's VOLUME from the loudness
// its recording has. Pure functions over values, so the Editor, the command line and
// the benchmark all propose the same.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "audio/engine_speed.h"
#include "editor/mixer.h"
#include "loader/chassis_setting.h"

namespace vornak {

// How far from its own engine speed a recording may be pitched, as a fraction.
inline constexpr double kDefaultPitchLimit = 0.30;
inline constexpr int16_t kHighestGridRpm = 20000;

struct BandProposal {
  struct Slot {
    bool proposed = false;  // min_rpm and max_rpm are new; otherwise today's
    int16_t min_rpm = 0;
    int16_t max_rpm = 0;
    std::optional<double> own_rpm;  // the recording's engine speed the band is built on
    std::string note;  // why nothing is proposed, or where the band leaves a gap
  };
  double limit = kDefaultPitchLimit;
  std::array<Slot, kSlotCount> by_slot{};
  SoundParamTable values{};  // today's table with the proposed bands in it
  bool Any() const {
    for (const Slot& s : by_slot)
      if (s.proposed) return true;
    return false;
  }
};

// The slots a throttle state hears inside their band: types 2 and 4 on throttle, 2 and
// 6 off throttle.
bool BandedOnThrottle(int16_t type);
bool BandedOffThrottle(int16_t type);

// For each slot of a banded type whose recording's engine speed is known: a band that
// keeps the engine speed within `limit` of the recording's own (so a recording in tune
// with the simulator's rule is never pitched further than that), the lowest band of a
// throttle state reaching down and the highest up as far as the limit allows, and
// neighbouring bands of one throttle state (by their recordings' speeds, slot 0 below
// slot 1 as the mixer crossfades them) overlapping between the two recordings' speeds
// where the limit lets them. Two recordings too far apart for any overlap leave a gap,
// named in both slots' notes. The other slots keep today's band and say why.
BandProposal ProposeBands(const SoundParamTable& today, const std::array<EngineSpeed, kSlotCount>& speeds,
                          double limit = kDefaultPitchLimit);

struct LevelProposal {
  struct Slot {
    bool proposed = false;   // volume is new; otherwise today's
    int16_t volume = 0;
    double step_db = 0;      // how much louder (negative: quieter) the slot is heard
    std::optional<double> heard_lufs;  // its recording's loudness through the mixer, proposed
    std::string note;        // why nothing is proposed
  };
  std::optional<double> target_lufs;  // the one loudness, none when no slot can be levelled
  std::array<Slot, kSlotCount> by_slot{};
  SoundParamTable values{};
  bool Any() const {
    for (const Slot& s : by_slot)
      if (s.proposed) return true;
    return false;
  }
};

// The speed at the middle of a slot's band, where its level is judged.
int16_t BandMiddle(const SoundParamTable& params, int slot);
// The attenuation in hundredths of a decibel the mixer gives `slot` at its band's
// middle with the table's VOLUME, its throttle state's button selected.
int32_t HeardAttenuation(const SoundParamTable& params, int slot);

// For each heard slot (types 1..6) whose recording has a loudness (`lufs`, in LUFS, as it
// loops): the VOLUME (0..100) that brings it, through the mixer's curve at its band's
// middle, closest to one loudness: that of the quietest slot at full volume, so no slot
// needs more than 100. Slots 0 and 1 share slot 0's VOLUME (the mixer takes it for both),
// so their pair is levelled together, slot 1's box following slot 0's. A recording too
// loud for the curve to bring down stays louder, its step as far as the curve goes.
LevelProposal ProposeLevels(const SoundParamTable& today, const std::array<std::optional<double>, kSlotCount>& lufs);

// "+3.5 dB", "-12.0 dB", "0.0 dB".
std::string DecibelStepText(double db);

}  // namespace vornak
