#pragma once
// Engine speed, tuning and seamless loops of recording files: the autocorrelation by
// FFTW, the resampling by libsoxr (its very-high-quality setting), the files read and
// written through libsndfile. The analysis itself is the core's (audio/).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine_speed_estimate.h"
#include "audio/recording_check.h"
#include "audio/recording_prep.h"

namespace vornak {

// The autocorrelation through one real FFT and its inverse, zero-padded so the product
// does not wrap. Safe to use from several threads.
class FftAutocorrelator final : public Autocorrelator {
 public:
  std::vector<double> Autocorrelation(const std::vector<float>& x, int lags) const override;
};

// EstimateEngineSpeed (audio/engine_speed_estimate.h) with the FFT above.
EngineSpeed EstimateEngineSpeed(const std::vector<float>& interleaved, int channels, int rate, int cylinders);

// The recording check (CheckRecordingFile) and the engine speed at `cylinders` (0 for
// not known) of the file at `path`, read once. Throws Failure as CheckRecordingFile does.
struct CheckedRecording {
  RecordingCheck check;
  EngineSpeed speed;
};
CheckedRecording CheckRecordingAndSpeed(const std::string& path, int cylinders);

// `interleaved` at `to_rate`, resampled as a loop (the end runs on into the start, as
// the bank plays it) with libsoxr's very-high-quality filter: frames * to / from of them,
// rounded. Throws Failure when libsoxr refuses.
std::vector<float> ResampleLoop(const std::vector<float>& interleaved, int channels, int from_rate, int to_rate);

// A recording as a file: 16-bit, 24-bit, 32-bit or float samples as `sndfile_format`'s
// encoding has them (16-bit for one that cannot be written), at `rate`, in RIFF WAV.
std::string EncodeRecording(const std::vector<float>& interleaved, int channels, int rate, int sndfile_format);

// The file names of a tuned and of a looped recording, beside the original:
// "idle.wav" gives "idle-tuned.wav" and "idle-loop.wav".
std::string TunedFileName(const std::string& path);
std::string LoopFileName(const std::string& path);

// A recording whose engine speed is not known: none found with confidence, or no
// cylinder count to turn its firing frequency into one. Its speed can be given instead.
class SpeedNotKnown : public Failure {
 public:
  using Failure::Failure;
};

struct TunedRecording {
  std::string out_path;
  double rpm = 0;  // the speed it was tuned for
  EngineSpeed speed;  // as estimated (unset when the speed was given)
  int from_rate = 0, to_rate = 0;
  int64_t frames = 0;
};

// Writes `out_path` (an OutputFile: a new name, or a regular file it replaces), the
// recording at `path` resampled so that the simulator's rule plays its engine at its
// own speed: at `rpm` when given, else the speed estimated at `cylinders`. The original
// is read only. Throws SpeedNotKnown, or Failure naming why (a rate out of range, a file
// that cannot be read or written).
TunedRecording TuneRecordingFile(const std::string& path, const std::string& out_path, int cylinders,
                                 std::optional<double> rpm = std::nullopt);

struct LoopedRecording {
  std::string out_path;
  EngineSpeed speed;
  int rate = 0;
  int64_t frames = 0;
  int cycles = 0;
  int64_t fade_frames = 0;
  double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
};

// Writes `out_path`, the longest seamless loop of whole engine cycles in the recording
// at `path` (MakeSeamlessLoop), with a cross-fade of `fade_cycles` cycles. Throws
// LoopRefused saying why none can be made, Failure for a file.
LoopedRecording LoopRecordingFile(const std::string& path, const std::string& out_path, int cylinders,
                                  double fade_cycles = kDefaultFadeCycles);

}  // namespace vornak
