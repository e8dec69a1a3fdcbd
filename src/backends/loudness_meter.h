#pragma once
// EBU R128 integrated loudness (libebur128) of audio handed in as it is made: the one
// measure of the recording check, the render's summary and the A/B loudness match.
#include <cstddef>
#include <memory>

namespace vornak {

class LoudnessMeter {
 public:
  // One or two channels; a single channel counts as dual mono (the bank plays a mono
  // recording on both outputs). Throws Failure when the measure cannot be set up.
  LoudnessMeter(int channels, int rate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // `frames` interleaved frames, 1 = full scale. Throws Failure when the measure fails.
  void Add(const float* interleaved, size_t frames);
  // The integrated loudness so far in LUFS; -infinity for silence or less than one
  // 400 ms block.
  double Lufs() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vornak
