#pragma once
// Facts about one looping recording that a user can act on: its format and length, how
// loud it peaks, its DC offset, whether its loop seam jumps, and whether it clips. Only
// what would be heard is flagged (a seam that clicks, a waveform flattened at full
// scale); the rest are figures.
#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

// A seam step this many times the recording's 99th-percentile sample-to-sample step
// stands out as a click; a seamless loop's seam is one step like any other (ratio about 1
// or below).
inline constexpr double kSeamClickRatio = 2.0;
// Full scale: the largest 16-bit sample read as float (32767 / 32768) and everything
// beyond it.
inline constexpr double kFullScale = 32767.0 / 32768.0;

struct RecordingCheck {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
  double peak = 0;                 // largest |sample|, 1 = full scale
  double PeakDbfs() const;         // -infinity for silence
  double dc_offset = 0;            // the channel mean furthest from 0, signed, 1 = full scale
  double seam_step = 0;            // largest |first frame - last frame| over the channels
  double typical_step = 0;         // 99th percentile of |sample-to-sample step| inside the loop
  double seam_ratio = 0;           // seam_step / typical_step (0 when both are silence)
  int64_t full_scale_samples = 0;  // samples at or beyond full scale
  int64_t clipped_runs = 0;        // runs of two or more of them in a row in one channel

  bool SeamClicks() const { return seam_ratio >= kSeamClickRatio; }
  bool Clips() const { return clipped_runs > 0; }
};

// `interleaved` holds frames of `channels` samples (1 = full scale). A recording of one
// frame has no steps: its seam is 0.
RecordingCheck CheckRecording(const std::vector<float>& interleaved, int channels, int rate);

// One line: "44100 Hz, mono, 2.000 s (88200 frames), peak -3.1 dBFS, DC offset +0.01 %,
// seam step 0.9x a typical step, 0 samples at full scale", then "; seam clicks" and
// "; clips (n runs at full scale)" where they apply.
std::string RecordingCheckSummary(const RecordingCheck& check);
// The flags alone, ", "-separated ("seam clicks", "clips"); "" when none.
std::string RecordingCheckFlags(const RecordingCheck& check);

}  // namespace vornak
