#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vornak {

// A recording as float samples, interleaved by channel.
struct WavData {
  int channels = 0;
  int sample_rate = 0;
  int sndfile_format = 0;  // libsndfile's SF_FORMAT_* container | subtype of the file
  std::vector<float> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a mono or stereo sound file through libsndfile (every WAV variant it knows).
// Throws Failure, naming the file and the reason, when it cannot be opened, has another
// channel count or no rate, holds no frames or more than `max_frames`. Samples that are
// not finite or far beyond full scale (a damaged float file) read as 0 so that they
// cannot poison the whole mix.
WavData ReadWavFile(const std::string& path, size_t max_frames);

// The same for a file's bytes already in memory; `name` stands for the file in the
// message.
WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name = "in memory");

}  // namespace vornak
