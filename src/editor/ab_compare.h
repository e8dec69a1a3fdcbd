#pragma once
// An A/B comparison of two settings of one car: the arithmetic it shows (loudness
// matching, the blind test's score) and what the mixer and the previews share about it.
#include <array>
#include <cstdint>
#include <string>

#include "loader/chassis_setting.h"

namespace vornak {

enum class AbSide : uint8_t { A = 0, B = 1 };
inline AbSide OtherSide(AbSide side) { return side == AbSide::A ? AbSide::B : AbSide::A; }
inline const char* SideName(AbSide side) { return side == AbSide::A ? "A" : "B"; }

// What the mixer and the previews need of a comparison under way.
struct AbPlayback {
  // The setting not shown, mixed on every pass and played on the bank's second group;
  // null while no comparison is made, so that the previews play as without one.
  const ChassisSetting* other = nullptr;
  bool other_loaded = false;  // the bank's second group holds other's recordings
  bool playing = false;       // a preview is under way
};

// What the window shows of an A/B comparison.
struct AbView {
  AbSide shown = AbSide::A;     // the setting the grid shows and edits
  bool compared = false;        // a second setting is kept: the switch has made one or a copy did
  bool match_loudness = false;  // "Match loudness" ticked
  std::string loudness;         // the offset applied, when matched ("A lowered by 2.4 dB (...)")
  bool blind = false;           // "Blind" ticked: the switch draws X, which is A or B
  bool answer_open = false;     // an X drawn and not yet answered
  int blind_try = 0;            // the number of the try under way, from 1
  std::string score;            // the blind test's score, once it is over
};

// Each side's fader level, in hundredths of a decibel (0 or below).
using AbTrims = std::array<int32_t, 2>;
// The louder of two measured settings lowered by the difference, the other left at
// full level; a side measured as silent (-infinity) or not at all (NaN) changes nothing.
AbTrims LoudnessTrims(double lufs_a, double lufs_b);
// "A lowered by 2.4 dB (A -14.1 LUFS, B -16.5 LUFS)": which side is lowered and by how much.
std::string LoudnessOffsetText(double lufs_a, double lufs_b);

struct BlindScore {
  int tries = 0;  // answered
  int right = 0;
};
// The chance of `right` or more right answers in `tries` by guessing alone (each
// answer right with probability 1/2): the one-sided binomial tail. 1 for no tries.
double GuessChance(int right, int tries);
// A chance in percent, never rounded to nothing: "17.2 %", "0.024 %", "< 0.001 %".
std::string ChanceText(double chance);
// "7 of 10 right; guessing scores 7 or more 17.2 % of the time".
std::string BlindScoreText(const BlindScore& score);

}  // namespace vornak
