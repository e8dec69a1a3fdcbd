#include "editor/ab_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/numbers.h"

namespace vornak {
namespace {

std::string Lufs(double lufs) { return std::isfinite(lufs) ? FixedText(lufs, 1) + " LUFS" : "silent"; }

}  // namespace

AbTrims LoudnessTrims(double lufs_a, double lufs_b) {
  if (!std::isfinite(lufs_a) || !std::isfinite(lufs_b)) return {0, 0};
  // Hundredths of a decibel, the bank's unit; the fader cannot go below silence.
  const auto lowered = static_cast<int32_t>(std::clamp(std::lround(std::fabs(lufs_a - lufs_b) * 100.0), 0L, 10000L));
  if (lufs_a > lufs_b) return {-lowered, 0};
  return {0, -lowered};
}

std::string LoudnessOffsetText(double lufs_a, double lufs_b) {
  const AbTrims trims = LoudnessTrims(lufs_a, lufs_b);
  const std::string measured = "(A " + Lufs(lufs_a) + ", B " + Lufs(lufs_b) + ")";
  if (trims[0] == 0 && trims[1] == 0) return "A and B as measured " + measured;
  const bool a_lowered = trims[0] < 0;
  return std::string(a_lowered ? "A" : "B") + " lowered by " +
         FixedText(-(a_lowered ? trims[0] : trims[1]) / 100.0, 1) + " dB " + measured;
}

double GuessChance(int right, int tries) {
  if (tries <= 0 || right <= 0) return 1.0;
  if (right > tries) return 0.0;
  // Sum of C(tries, k) / 2^tries for k >= right, in logarithms so that long runs of
  // tries neither overflow nor lose the small tail.
  double sum = 0;
  for (int k = right; k <= tries; ++k)
    sum += std::exp(std::lgamma(tries + 1.0) - std::lgamma(k + 1.0) - std::lgamma(tries - k + 1.0) -
                    tries * std::log(2.0));
  return std::min(1.0, sum);
}

std::string ChanceText(double chance) {
  const double percent = 100.0 * chance;
  if (percent >= 0.1 || percent == 0.0) return FixedText(percent, 1) + " %";
  // Two significant figures: 12 of 12 is 0.024 %, which one decimal would call 0.0 %.
  if (percent >= 0.001) {
    const int decimals = 1 - static_cast<int>(std::floor(std::log10(percent)));
    return FixedText(percent, decimals) + " %";
  }
  return "< 0.001 %";
}

std::string BlindScoreText(const BlindScore& score) {
  if (score.tries == 0) return "No blind answers yet";
  return std::to_string(score.right) + " of " + std::to_string(score.tries) + " right; guessing scores " +
         std::to_string(score.right) + " or more " + ChanceText(GuessChance(score.right, score.tries)) +
         " of the time";
}

}  // namespace vornak
