#pragma once
// Preparing a recording for the simulator, over samples: the rate that tunes it to the
// simulator's speed rule, and a loop of whole engine cycles without a seam. Reading,
// resampling and writing files are a back end's (backends/recording_prep_file.h).
#include <cstdint>
#include <string>
#include <vector>

#include "audio/engine_speed.h"
#include "platform/failure.h"

namespace vornak {

// The simulator plays a pitched channel at EngineRpm / 5400 * 22050 Hz, whatever the
// file's own rate: a recording sounds at its engine's speed when it holds 5400 rpm in
// 22050 samples a second, that is rpm * 22050 / 5400 samples a second for any speed.
inline constexpr double kRuleRpm = 5400.0;
inline constexpr double kRuleHz = 22050.0;
// The whole rate a recording of an engine at `rpm` is resampled to, and the rate its
// header then names, so that an unpitched channel (playing at the file's own rate)
// keeps the recording's pitch. 0 for a speed that gives no rate the reader takes.
int TunedRate(double rpm);
inline constexpr int kLowestTunedRate = 1000;
inline constexpr int kHighestTunedRate = 192000;

// A cross-fade of one engine cycle hides the seam and keeps the loop's character.
inline constexpr double kDefaultFadeCycles = 1.0;
// A loop shorter than this repeats audibly (a drone, not an engine).
inline constexpr int kMinLoopCycles = 4;
inline constexpr double kMinLoopSeconds = 0.25;
// How alike the waveform must be across the seam (normalized correlation of the stretch
// the fade blends) for the stretch between to count as periodic.
inline constexpr double kLoopPhaseMatch = 0.6;

// A loop that cannot be made: why, in one sentence.
class LoopRefused : public Failure {
 public:
  using Failure::Failure;
};

struct SeamlessLoop {
  std::vector<float> samples;  // interleaved like the recording, `frames` frames
  int64_t frames = 0;
  int64_t start_frame = 0;      // where in the recording the loop begins
  int64_t fade_frames = 0;      // the equal-power cross-fade at its start
  int cycles = 0;               // whole engine cycles (two turns) it holds
  double cycle_frames = 0;      // one cycle, in frames of the recording
  double phase_match = 0;       // correlation across the seam before the fade, -1..1
  double Seconds(int rate) const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
};

// The longest loop of whole engine cycles that `interleaved` holds, cut where the
// waveform matches across the seam, its first `fade_cycles` cycles faded with the
// stretch that follows its end (equal power). Throws LoopRefused when the speed is not
// known with confidence, the cylinder count is not known, or no stretch of at least
// kMinLoopCycles cycles and kMinLoopSeconds repeats.
SeamlessLoop MakeSeamlessLoop(const std::vector<float>& interleaved, int channels, int rate, const EngineSpeed& speed,
                              int cylinders, double fade_cycles = kDefaultFadeCycles);

}  // namespace vornak
