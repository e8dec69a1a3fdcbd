#pragma once
// A render as a back end plays it: the recording of each slot and, pass by pass, the
// values a mixing pass hands to the sound bank. The editor core works it out
// (editor/render.h) before any sound is made; the back end only plays it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vornak {

inline constexpr int kPlanSlots = 7;
// A mixing pass every 10 ms of audio, as the slider preview's tick.
inline constexpr int64_t kPassesPerSecond = 100;

// One slot's values in a pass: the rate first when pitched, then the volume. A slot
// left alone gets neither.
struct PlannedSlot {
  bool left_alone = true;
  bool pitched = false;
  int32_t frequency = 0;  // Hz, when pitched
  int32_t volume = 0;     // hundredths of a decibel
  bool operator==(const PlannedSlot&) const = default;
};
using PlannedPass = std::array<PlannedSlot, kPlanSlots>;

// The passes from `first_pass` up to the next step's first pass all hand the bank these
// values. The speed moves in whole rpm, so a sweep has at most one step per rpm it
// crosses, however long it lasts.
struct RenderStep {
  int64_t first_pass = 0;
  PlannedPass values{};
};

struct RenderPlan {
  std::array<std::string, kPlanSlots> sound_paths;  // full path of each slot's recording
  std::array<bool, kPlanSlots> heard{};             // slots some pass can hear; the others stay stopped
  int rate = 0;                                     // frames per second of the file
  int threads = 0;                                  // mixing threads; 0 chooses by the machine and the slots heard
  std::string out_path;
  int64_t frames = 0;  // of the whole render; the last pass ends there
  int64_t passes = 0;
  std::vector<RenderStep> steps;  // first_pass ascending, the first at pass 0

  // Pass p starts at floor(p * rate / 100): integer arithmetic, so that 44100 Hz passes
  // are 441 frames each and 22050 Hz ones alternate 220 and 221 without drift.
  int64_t PassStart(int64_t pass) const { return pass * rate / kPassesPerSecond; }
  int64_t PassEnd(int64_t pass) const {
    const int64_t next = PassStart(pass + 1);
    return next < frames ? next : frames;
  }
};

// What the previews refuse: a speed beyond 16 bits, a mixer failure (found while
// planning), a rate or volume the bank refuses (found while playing). Its handlers show
// the preview's message; what() says the detail.
class RenderRefused : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace vornak
