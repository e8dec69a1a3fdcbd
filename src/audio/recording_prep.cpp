/*
 * Turns an engine recording into a loop that repeats without a step, and works out a tuned rate
 * from an engine speed. The loop's length is a whole number of engine cycles, taken from the
 * firing frequency estimated earlier. Long stretches are tried before short ones, each at several
 * starts, until the waveform after the end matches the one at the start; a cross-fade then hides
 * what difference is left.
 */
#include "audio/recording_prep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/engine_speed_estimate.h"
#include "platform/numbers.h"

namespace vornak {

// Gives 0 for a speed that is not finite or not positive, or whose rate falls outside the limits.
// The range is tested on the double, so the cast to int cannot overflow.
int TunedRate(double rpm) {
  if (!std::isfinite(rpm) || rpm <= 0) return 0;
  const double rate = std::round(rpm * kRuleHz / kRuleRpm);
  return rate >= kLowestTunedRate && rate <= kHighestTunedRate ? static_cast<int>(rate) : 0;
}

namespace {

// Normalized correlation of a[0..n) and b[0..n).
double Match(const float* a, const float* b, int n) {
  // The result runs from -1 to 1 whatever the two levels; a silent side gives 0 instead of a
  // division by zero.
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < n; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

std::string Plain(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Throws LoopRefused whenever no loop can be made, so a returned loop has its cycles and samples
// set.
SeamlessLoop MakeSeamlessLoop(const std::vector<float>& interleaved, int channels, int rate, const EngineSpeed& speed,
                              int cylinders, double fade_cycles) {
  if (channels <= 0 || rate <= 0) throw LoopRefused("the recording holds no samples");
  if (!speed.firing_hz) {
    // 11 is the length of "ambiguous: ", which EngineSpeedText puts first; the two must change
    // together.
    if (speed.ambiguous)
      throw LoopRefused("its engine speed is ambiguous (" + EngineSpeedText(speed, cylinders).substr(11) +
                        "), so the length of its cycle is not known");
    throw LoopRefused("no engine periodicity was found in it, so there is no cycle to loop");
  }
  if (cylinders <= 0) throw LoopRefused("the engine's cylinder count is not known, so neither is the length of its cycle");
  if (!(fade_cycles > 0) || !std::isfinite(fade_cycles)) throw LoopRefused("the cross-fade must be longer than 0 cycles");

  const int64_t total = static_cast<int64_t>(interleaved.size() / channels);
  SeamlessLoop loop;
  // Each cylinder fires once a cycle: 4 cylinders at 182.3 Hz and 44100 Hz give about 967.6
  // frames. The fraction is kept, so that rounding happens once per loop and does not add up over
  // its cycles.
  loop.cycle_frames = rate * cylinders / *speed.firing_hz;
  const double cycle = loop.cycle_frames;
  loop.fade_frames = std::max<int64_t>(1, std::llround(fade_cycles * cycle));
  const int least = std::max(kMinLoopCycles, static_cast<int>(std::ceil(kMinLoopSeconds * rate / cycle)));
  // The spare frame absorbs the rounding of the length, so the longest loop and its fade still
  // fit.
  const int most = static_cast<int>(std::floor((total - loop.fade_frames - 1) / cycle));
  const std::string held = FixedText(std::max(0.0, total / cycle), 1);
  if (most < least)
    throw LoopRefused("it holds " + held + " engine cycles, and a loop needs " + std::to_string(least) +
                      " whole cycles (at least " + Plain(kMinLoopSeconds) + " s) and its cross-fade of " +
                      Plain(fade_cycles) + (fade_cycles == 1 ? " cycle" : " cycles"));

  std::vector<float> mono(total);
  for (int64_t i = 0; i < total; ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
    mono[i] = sum / channels;
  }
  // The phase is matched on a few milliseconds around the cut, where a step would be heard.
  const int window = static_cast<int>(std::min<int64_t>(loop.fade_frames, std::max(64, rate / 200)));
  // The longest stretch first; a recording whose speed wanders repeats only over shorter ones.
  std::vector<int> tries;
  // From 20 cycles with at least 5 needed, this tries 20, 15, 11, 8 and 6, and the line after the
  // loop adds 5.
  for (int n = most; n >= least; n = n * 3 / 4) {
    tries.push_back(n);
    if (n * 3 / 4 == n) break;
  }
  if (tries.back() != least) tries.push_back(least);
  double best_match = -1;
  for (const int n : tries) {
    const int64_t length = std::llround(n * cycle);
    const int64_t last_start = total - length - loop.fade_frames;
    if (last_start < 0) continue;
    // Starts within one cycle cover every phase. None passes last_start, which keeps the matched
    // window and the fade inside the recording.
    const int64_t starts = std::min<int64_t>(last_start, static_cast<int64_t>(std::ceil(cycle)));
    int64_t best_start = 0;
    double match = -2;
    for (int64_t s = 0; s <= starts; ++s) {
      const double m = Match(&mono[s], &mono[s + length], window);
      if (m > match) match = m, best_start = s;
    }
    best_match = std::max(best_match, match);
    if (match < kLoopPhaseMatch) continue;
    loop.frames = length;
    loop.start_frame = best_start;
    loop.cycles = n;
    loop.phase_match = match;
    break;
  }
  if (loop.cycles == 0)
    throw LoopRefused("no stretch of " + std::to_string(least) + " or more engine cycles repeats: the waveform " +
                      "across the best seam matches to " + FixedText(std::max(0.0, best_match), 2) + ", below " +
                      FixedText(kLoopPhaseMatch, 2) + " (is the engine speed changing?)");

  const int64_t fade = std::min(loop.fade_frames, loop.frames / 2);
  loop.fade_frames = fade;
  loop.samples.assign(interleaved.begin() + loop.start_frame * channels,
                      interleaved.begin() + (loop.start_frame + loop.frames) * channels);
  // The frames that followed the cut fade out over the loop's beginning, so its last frame runs on
  // into its first as it did in the recording.
  const float* after_end = &interleaved[(loop.start_frame + loop.frames) * channels];
  for (int64_t i = 0; i < fade; ++i) {
    const double angle = 1.5707963267948966 * (i + 0.5) / fade;
    const float fade_in = static_cast<float>(std::sin(angle)), fade_out = static_cast<float>(std::cos(angle));
    for (int c = 0; c < channels; ++c) {
      float& y = loop.samples[i * channels + c];
      y = y * fade_in + after_end[i * channels + c] * fade_out;
    }
  }
  return loop;
}

}  // namespace vornak
