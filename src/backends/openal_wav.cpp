#include "backends/openal_wav.h"

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vornak {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

WavData ReadWavFile(const std::string& path, size_t max_frames) {
  const auto fail = [&](const std::string& why) { throw Failure("Recording " + path + ": " + why); };
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) fail(sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2) fail(std::to_string(info.channels) + " channels, not 1 or 2.");
  if (info.samplerate <= 0) fail("no sample rate.");

  WavData wav;
  wav.channels = info.channels;
  wav.sample_rate = info.samplerate;
  // Read in blocks rather than trusting the header's frame count, so that a header
  // that claims a huge length costs nothing before the data runs out.
  constexpr sf_count_t kBlockFrames = 65536;
  std::vector<float> block(static_cast<size_t>(kBlockFrames) * info.channels);
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlockFrames);
    if (got <= 0) break;
    if (wav.Frames() + static_cast<size_t>(got) > max_frames)
      fail("longer than " + std::to_string(max_frames) + " frames.");
    wav.samples.insert(wav.samples.end(), block.begin(), block.begin() + got * info.channels);
  }
  if (wav.samples.empty()) fail("no frames.");
  // Full scale is 1. A sample hundreds of times louder is damage too: summed and
  // resampled it overflows into infinities that stay in the output.
  constexpr float kDamagedLevel = 64.0f;
  for (float& s : wav.samples) {
    if (!std::isfinite(s) || std::fabs(s) > kDamagedLevel) s = 0.0f;
  }
  return wav;
}

}  // namespace vornak
