#pragma once
// Facts about one looping recording that a user can act on: what it is stored as, its
// length, how loud it peaks and sounds, its DC offset, whether its loop seam jumps, and
// whether it clips. Only what would be heard is flagged (a seam that clicks, a waveform
// flattened at full scale); the rest are figures.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornak {

// A seam step this many times the loop's own large steps stands out as a click, once it
// is larger than every step the loop makes elsewhere; a seamless loop's seam is one step
// like any other (ratio about 1 or below).
inline constexpr double kSeamClickRatio = 2.0;
// Full scale of 16-bit PCM: its largest sample read as float (32767 / 32768).
inline constexpr double kFullScale = 32767.0 / 32768.0;

// A stored sample that is no level at all (NaN, an infinity) or lies beyond this many
// times full scale (+36.1 dBFS) is damage, not sound: OpenAL Soft spreads it through the
// resampler into output samples that are not finite, and through the previews' limiter
// into every output sample after it. The reader plays such a sample as silence (0), in
// the previews and the render alike; every other sample, beyond full scale included,
// plays at its level.
inline constexpr float kDamagedLevel = 64.0f;
inline bool IsDamagedSample(float x) { return !(std::fabs(x) <= kDamagedLevel); }  // NaN too
// Sets each damaged sample to 0; returns how many there were.
int64_t SilenceDamagedSamples(std::vector<float>& samples);

// How a recording's samples were stored, as its reader found them.
struct RecordingFormat {
  std::string container;  // "WAV", "RF64", "AIFF", ...; empty when not known
  std::string encoding;   // "pcm16", "u8", "mu-law", "float32", ...
  // The largest magnitude the encoding stores (1 = full scale): a sample at it or beyond,
  // on either side, is at full scale. Its own largest code, not 16-bit's: an 8-bit file
  // tops out at 127/128, a mu-law file at 32124/32768.
  double full_scale = kFullScale;
  // "WAV pcm16"; "" when neither is known.
  std::string Name() const;
};

struct RecordingCheck {
  RecordingFormat format;
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
  double peak = 0;          // largest finite |sample| as stored, 1 = full scale
  double played_peak = 0;   // largest |sample| as it plays (a damaged one as 0)
  double PeakDbfs() const;  // -infinity for silence
  // EBU R128 integrated loudness of the loop as it plays, in LUFS (-infinity for
  // silence); set by the reader of a file, which measures it.
  std::optional<double> loudness_lufs;
  double dc_offset = 0;  // the channel mean furthest from 0, signed, 1 = full scale
  // The seam of the channel that clicks most (or comes nearest to it): its jump
  // |first frame - last frame|, the largest step its loop makes inside, and the loop's
  // large steps (the 99th percentile of the local maxima of |sample-to-sample step|:
  // one per edge or half cycle, so that a loop's few steep edges count however rare).
  double seam_step = 0;
  double largest_step = 0;
  double reference_step = 0;
  double seam_ratio = 0;           // seam_step / reference_step (0 when the seam is still)
  bool seam_clicks = false;        // seam_ratio >= kSeamClickRatio and seam_step > largest_step
  int64_t full_scale_samples = 0;  // finite samples at or beyond the format's full scale
  int64_t clipped_runs = 0;        // runs of two or more of them on one side in one channel
  // Samples as stored beyond full scale (|x| > 1, which only a float recording holds),
  // the damaged ones beyond kDamagedLevel among them, and those that are not finite.
  // `peak` is the largest finite one, whatever its level; the DC offset, the seam and
  // the loudness are those of the samples as they play (a damaged one as 0).
  int64_t over_range_samples = 0;
  int64_t damaged_level_samples = 0;
  int64_t not_finite_samples = 0;
  // What the reader noted about the file and read as it says (sizes a writer never
  // filled in, a file cut short, chunks out of order), one sentence each.
  std::vector<std::string> file_notes;

  bool SeamClicks() const { return seam_clicks; }
  bool Clips() const { return clipped_runs > 0; }
  bool OverRange() const { return over_range_samples > 0; }
  bool NotFinite() const { return not_finite_samples > 0; }
};

// `interleaved` holds frames of `channels` samples (1 = full scale) as stored, in the
// way `format` says, damaged samples included. A recording of one frame has no steps:
// its seam is 0. Leaves loudness_lufs unset.
RecordingCheck CheckRecording(const std::vector<float>& interleaved, int channels, int rate,
                              const RecordingFormat& format = {});

// One line: "44100 Hz, mono, 2.000 s (88200 frames), WAV pcm16, peak -3.1 dBFS, loudness
// -14.2 LUFS, DC offset +0.01 %, seam step 0.9x the loop's large steps, 0 samples at full
// scale", then "; seam clicks", "; clips (n runs at full scale)", "; beyond full scale
// (...)" and "; not finite (...)" where they apply, then the notes.
std::string RecordingCheckSummary(const RecordingCheck& check);
// The flags alone, ", "-separated ("seam clicks", "clips", "beyond full scale", "not
// finite"); "" when none.
std::string RecordingCheckFlags(const RecordingCheck& check);
// What the check has to say beyond its figures, one sentence each: how many samples are
// beyond full scale or not finite and how the previews and the render play them, then
// the reader's notes on the file. Empty when there is nothing to say.
std::vector<std::string> RecordingCheckNotes(const RecordingCheck& check);

}  // namespace vornak
