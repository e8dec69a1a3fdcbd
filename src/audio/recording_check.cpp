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

}  // namespace

double RecordingCheck::PeakDbfs() const {
  return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

RecordingCheck CheckRecording(const std::vector<float>& interleaved, int channels, int rate) {
  RecordingCheck c;
  c.rate = rate;
  c.channels = channels;
  if (channels <= 0) return c;
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  c.frames = static_cast<int64_t>(frames);
  if (frames == 0) return c;
  const auto at = [&](size_t frame, int ch) { return static_cast<double>(interleaved[frame * channels + ch]); };

  std::vector<float> steps;
  steps.reserve((frames - 1) * static_cast<size_t>(channels));
  for (int ch = 0; ch < channels; ++ch) {
    double sum = 0;
    int64_t run = 0;
    for (size_t n = 0; n < frames; ++n) {
      const double x = at(n, ch);
      sum += x;
      c.peak = std::max(c.peak, std::fabs(x));
      if (std::fabs(x) >= kFullScale) {
        ++c.full_scale_samples;
        // A flat top: the same side of full scale as the sample before.
        if (run > 0 && (x > 0) == (at(n - 1, ch) > 0)) {
          if (++run == 2) ++c.clipped_runs;
        } else {
          run = 1;
        }
      } else {
        run = 0;
      }
      if (n > 0) steps.push_back(static_cast<float>(std::fabs(x - at(n - 1, ch))));
    }
    const double mean = sum / static_cast<double>(frames);
    if (std::fabs(mean) > std::fabs(c.dc_offset)) c.dc_offset = mean;
    c.seam_step = std::max(c.seam_step, std::fabs(at(0, ch) - at(frames - 1, ch)));
  }
  if (!steps.empty()) {
    const auto p99 = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) * 99 / 100);
    std::nth_element(steps.begin(), p99, steps.end());
    c.typical_step = *p99;
  }
  if (c.seam_step > kStillStep) c.seam_ratio = c.seam_step / std::max(c.typical_step, kStillStep);
  return c;
}

std::string RecordingCheckFlags(const RecordingCheck& check) {
  std::string flags;
  if (check.SeamClicks()) flags = "seam clicks";
  if (check.Clips()) flags += std::string(flags.empty() ? "" : ", ") + "clips";
  return flags;
}

std::string RecordingCheckSummary(const RecordingCheck& check) {
  std::string line = std::to_string(check.rate) + " Hz, ";
  line += check.channels == 1 ? "mono" : check.channels == 2 ? "stereo" : std::to_string(check.channels) + " channels";
  line += ", " + Format("%.3f", check.Seconds()) + " s (" + std::to_string(check.frames) + " frames)";
  line += check.peak > 0 ? ", peak " + Format("%.1f", check.PeakDbfs()) + " dBFS" : ", silent";
  line += ", DC offset " + Format("%+.2f", check.dc_offset * 100) + " %";
  line += ", seam step " + Format("%.1f", check.seam_ratio) + "x a typical step";
  line += ", " + std::to_string(check.full_scale_samples) + " samples at full scale";
  if (check.SeamClicks()) line += "; seam clicks";
  if (check.Clips())
    line += "; clips (" + std::to_string(check.clipped_runs) + (check.clipped_runs == 1 ? " run" : " runs") +
            " at full scale)";
  return line;
}

}  // namespace vornak
