#include "audio/recording_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vornak {
namespace {

// Below a sixteenth of a 16-bit step a waveform does not move: a silent loop's seam is
// no click, however its ratio comes out.
constexpr double kStillStep = 1.0 / 32768 / 16;

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One channel's seam against the steps its loop makes inside.
struct Seam {
  double step = 0, largest = 0, reference = 0, ratio = 0;
  bool clicks = false;
};

// `steps` holds the channel's |sample-to-sample step|s in order; it is reordered.
Seam JudgeSeam(double seam_step, std::vector<float>& steps) {
  Seam s;
  s.step = seam_step;
  // The local maxima of the steps: one per steep edge or half cycle, however long the
  // flat or slow stretches between them (a plateau counts once).
  size_t maxima = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const float d = steps[i];
    s.largest = std::max(s.largest, static_cast<double>(d));
    if (d > 0 && (i == 0 || d >= steps[i - 1]) && (i + 1 == steps.size() || d > steps[i + 1])) {
      // Packed at the front: a maximum's neighbours are none, so what is written over has
      // been read for the last time.
      steps[maxima++] = d;
    }
  }
  if (maxima > 0) {
    const auto at = steps.begin() + static_cast<std::ptrdiff_t>((maxima - 1) * 99 / 100);
    std::nth_element(steps.begin(), at, steps.begin() + static_cast<std::ptrdiff_t>(maxima));
    s.reference = *at;
  }
  if (s.step > kStillStep) {
    s.ratio = s.step / std::max(s.reference, kStillStep);
    // A seam no larger than a step the loop makes elsewhere adds nothing to hear.
    s.clicks = s.ratio >= kSeamClickRatio && s.step > s.largest;
  }
  return s;
}

}  // namespace

std::string RecordingFormat::Name() const {
  if (container.empty() || encoding.empty()) return container + encoding;
  return container + " " + encoding;
}

double RecordingCheck::PeakDbfs() const {
  return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

RecordingCheck CheckRecording(const std::vector<float>& interleaved, int channels, int rate,
                              const RecordingFormat& format) {
  RecordingCheck c;
  c.format = format;
  c.rate = rate;
  c.channels = channels;
  if (channels <= 0) return c;
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  c.frames = static_cast<int64_t>(frames);
  if (frames == 0) return c;
  const auto stored = [&](size_t frame, int ch) { return interleaved[frame * channels + ch]; };
  // As it plays: a damaged sample as silence.
  const auto at = [&](size_t frame, int ch) {
    const float x = stored(frame, ch);
    return IsDamagedSample(x) ? 0.0 : static_cast<double>(x);
  };

  std::vector<float> steps;
  steps.reserve(frames - 1);
  Seam worst;
  for (int ch = 0; ch < channels; ++ch) {
    double sum = 0;
    int64_t run = 0;
    steps.clear();
    for (size_t n = 0; n < frames; ++n) {
      const float raw = stored(n, ch);
      const double x = at(n, ch);
      sum += x;
      c.played_peak = std::max(c.played_peak, std::fabs(x));
      if (!std::isfinite(raw)) {
        ++c.not_finite_samples;
        run = 0;
      } else {
        const double level = std::fabs(static_cast<double>(raw));
        c.peak = std::max(c.peak, level);
        if (level > 1.0) ++c.over_range_samples;
        if (IsDamagedSample(raw)) ++c.damaged_level_samples;
        if (level >= format.full_scale) {
          ++c.full_scale_samples;
          // A flat top: the same side of full scale as the sample before.
          if (run > 0 && (raw > 0) == (stored(n - 1, ch) > 0)) {
            if (++run == 2) ++c.clipped_runs;
          } else {
            run = 1;
          }
        } else {
          run = 0;
        }
      }
      if (n > 0) steps.push_back(static_cast<float>(std::fabs(x - at(n - 1, ch))));
    }
    const double mean = sum / static_cast<double>(frames);
    if (std::fabs(mean) > std::fabs(c.dc_offset)) c.dc_offset = mean;
    const Seam seam = JudgeSeam(std::fabs(at(0, ch) - at(frames - 1, ch)), steps);
    if (ch == 0 || (seam.clicks && !worst.clicks) || (seam.clicks == worst.clicks && seam.ratio > worst.ratio))
      worst = seam;
  }
  c.seam_step = worst.step;
  c.largest_step = worst.largest;
  c.reference_step = worst.reference;
  c.seam_ratio = worst.ratio;
  c.seam_clicks = worst.clicks;
  return c;
}

int64_t SilenceDamagedSamples(std::vector<float>& samples) {
  int64_t damaged = 0;
  for (float& s : samples) {
    if (IsDamagedSample(s)) {
      s = 0.0f;
      ++damaged;
    }
  }
  return damaged;
}

std::string RecordingCheckFlags(const RecordingCheck& check) {
  std::string flags;
  const auto add = [&flags](const char* flag) { flags += std::string(flags.empty() ? "" : ", ") + flag; };
  if (check.SeamClicks()) add("seam clicks");
  if (check.Clips()) add("clips");
  if (check.OverRange()) add("beyond full scale");
  if (check.NotFinite()) add("not finite");
  return flags;
}

std::vector<std::string> RecordingCheckNotes(const RecordingCheck& check) {
  std::vector<std::string> notes;
  // "1 sample is", "3 samples are".
  const auto samples = [](int64_t n, const char* one, const char* more) {
    return std::to_string(n) + (n == 1 ? " sample " : " samples ") + (n == 1 ? one : more);
  };
  const int64_t heard = check.over_range_samples - check.damaged_level_samples;
  if (heard > 0)
    notes.push_back(samples(heard, "lies", "lie") + " beyond full scale, up to " +
                    Format("%+.1f", 20 * std::log10(check.played_peak)) +
                    " dBFS: the previews and the render play them at that level, so the render's 16-bit output "
                    "clips there unless the mix turns them down or the limiter holds them.");
  if (check.damaged_level_samples > 0)
    notes.push_back(samples(check.damaged_level_samples, "lies", "lie") + " beyond " +
                    Format("%+.1f", 20 * std::log10(kDamagedLevel)) + " dBFS, up to " +
                    Format("%+.1f", check.PeakDbfs()) +
                    " dBFS: damage, which the previews and the render play as silence.");
  if (check.not_finite_samples > 0)
    notes.push_back(samples(check.not_finite_samples, "is", "are") +
                    " not finite (NaN or infinity): damage, which the previews and the render play as silence.");
  notes.insert(notes.end(), check.file_notes.begin(), check.file_notes.end());
  return notes;
}

std::string RecordingCheckSummary(const RecordingCheck& check) {
  std::string line = std::to_string(check.rate) + " Hz, ";
  line += check.channels == 1 ? "mono" : check.channels == 2 ? "stereo" : std::to_string(check.channels) + " channels";
  line += ", " + Format("%.3f", check.Seconds()) + " s (" + std::to_string(check.frames) + " frames)";
  if (const std::string format = check.format.Name(); !format.empty()) line += ", " + format;
  // A peak beyond full scale (a float recording's) is signed, so that it reads as one.
  line += check.peak > 0 ? ", peak " + Format(check.PeakDbfs() >= 0.05 ? "%+.1f" : "%.1f", check.PeakDbfs()) + " dBFS"
                         : ", silent";
  if (check.peak > 0 && check.loudness_lufs && std::isfinite(*check.loudness_lufs))
    line += ", loudness " + Format("%.1f", *check.loudness_lufs) + " LUFS";
  line += ", DC offset " + Format("%+.2f", check.dc_offset * 100) + " %";
  line += ", seam step " + Format("%.1f", check.seam_ratio) + "x the loop's large steps";
  line += ", " + std::to_string(check.full_scale_samples) + " samples at full scale";
  if (check.SeamClicks()) line += "; seam clicks";
  if (check.Clips())
    line += "; clips (" + std::to_string(check.clipped_runs) + (check.clipped_runs == 1 ? " run" : " runs") +
            " at full scale)";
  const auto count = [](int64_t n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); };
  if (check.OverRange()) line += "; beyond full scale (" + count(check.over_range_samples) + ")";
  if (check.NotFinite()) line += "; not finite (" + count(check.not_finite_samples) + ")";
  const std::vector<std::string> notes = RecordingCheckNotes(check);
  if (!notes.empty()) line += ".";
  for (const std::string& note : notes) line += " " + note;
  return line;
}

}  // namespace vornak
