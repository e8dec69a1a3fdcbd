/*
 * Feeds float frames into a single libebur128 state as they arrive, so the integrated loudness can
 * be read between additions.
 */
#include "backends/loudness_meter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

#include "platform/failure.h"

namespace vornak {

struct LoudnessMeter::State {
  ebur128_state* state = nullptr;
  // Also runs when the constructor throws, since m_state is already built by then; the pointer is
  // still null if the arguments were refused.
  ~State() {
    if (state) ebur128_destroy(&state);
  }
};

LoudnessMeter::LoudnessMeter(int channels, int rate) : m_state(std::make_unique<State>()) {
  if (channels < 1 || channels > 2 || rate <= 0) throw Failure("The loudness measure takes one or two channels.");
  m_state->state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
  if (!m_state->state) throw Failure("The loudness measure could not be set up.");
  // Counting the channel twice doubles its energy: 10 * log10(2), about 3 LU more than plain mono.
  if (channels == 1) ebur128_set_channel(m_state->state, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const float* interleaved, size_t frames) {
  if (frames == 0) return;
  if (ebur128_add_frames_float(m_state->state, interleaved, frames) != EBUR128_SUCCESS)
    throw Failure("The loudness measure failed.");
}

double LoudnessMeter::Lufs() const {
  const double silence = -std::numeric_limits<double>::infinity();
  double lufs = silence;
  // A failed query reads as silence, so callers get either a finite value or -infinity, never NaN.
  if (ebur128_loudness_global(m_state->state, &lufs) != EBUR128_SUCCESS) return silence;
  return std::isfinite(lufs) ? lufs : silence;
}

}  // namespace vornak
