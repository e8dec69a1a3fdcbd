#pragma once
// A render as a back end plays it: the recording of each slot and, pass by pass, the
// values a mixing pass hands to the sound bank. The editor core works it out
// (editor/render.h) before any sound is made; the back end only plays it.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vornak {

inline constexpr int kPlanSlots = 7;
// A mixing pass every 10 ms of audio, as the slider preview's tick.
inline constexpr int64_t kPassesPerSecond = 100;

// A render is 16-bit stereo: four bytes a frame.
inline constexpr int64_t kRenderFrameBytes = 4;
// The most sample data a WAV file can hold: its 32-bit RIFF size counts the data and the
// 36 bytes of header that follow the size ("WAVE", the fmt chunk, the data chunk's head).
inline constexpr int64_t kWavMaxDataBytes = 0xFFFFFFFFLL - 36;

// RF64 is WAV with 64-bit sizes; players that read WAV but not RF64 are common, so it is
// used only where a WAV file's sizes would wrap.
enum class RenderContainer { Wav, Rf64 };
inline RenderContainer ContainerForFrames(int64_t frames) {
  return frames > kWavMaxDataBytes / kRenderFrameBytes ? RenderContainer::Rf64 : RenderContainer::Wav;
}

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
  bool limiter = false;                             // OpenAL Soft's output limiter, on one device mixing every slot
  RenderContainer container = RenderContainer::Wav;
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

// A slot whose recording could not be loaded but that no pass plays: the render goes on
// without it, as the slider preview does.
struct SlotLeftOut {
  int slot = 0;
  std::string why;
};

// What a render wrote, for its report.
struct RenderReport {
  bool written = false;  // false when cancelled
  RenderContainer container = RenderContainer::Wav;
  bool limiter = false;
  int64_t frames = 0;
  int32_t peak = 0;        // the largest magnitude written, 0..32768 (full scale)
  int64_t clipped = 0;     // samples (two a frame) whose nearest 16-bit code lies beyond full scale
  int64_t clip_steps = 0;  // the most a clipped sample lost, in steps of 16 bits
  float mix_peak = 0;      // the largest magnitude of the mix before it was made 16-bit; 1 is full scale
  // EBU R128 integrated loudness of what was written, in LUFS; -infinity for silence.
  double loudness_lufs = -std::numeric_limits<double>::infinity();
  std::vector<SlotLeftOut> left_out;
};

// What the previews refuse: a speed beyond 16 bits, a mixer failure (found while
// planning), a rate or volume the bank refuses (found while playing). Its handlers show
// the preview's message; what() says the detail.
class RenderRefused : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace vornak
