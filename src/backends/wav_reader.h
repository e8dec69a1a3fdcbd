#pragma once
#include <cstdint>
#include <functional>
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
  // What the reader found in the file's layout and read as it says, one sentence each:
  // sizes a writer never filled in, a file cut short, chunks out of order.
  std::vector<std::string> notes;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Which samples a read gives: those that play (a damaged one, not finite or beyond
// kDamagedLevel, as 0, so that it cannot poison the mix), every one as stored, or none
// (a check that the file reads, which need not hold its samples).
enum class WavSamples { kPlayable, kAsStored, kNone };

// Reads a mono or stereo sound file through libsndfile (every WAV variant it knows).
// Throws Failure, naming the file and what is wrong with it, when it cannot be opened,
// has another channel count or no rate, holds no frames or more than `max_frames`.
// A data size of 0 (a writer that never filled in its sizes, unless what follows is
// whole chunks) or 0xFFFFFFFF (a stream's) runs to the end of the file, as other
// readers take it, and a fmt chunk after the data is read as though it came first;
// each such reading is noted, as is a file cut short.
WavData ReadWavFile(const std::string& path, size_t max_frames, WavSamples samples = WavSamples::kPlayable);

// The same for a file's bytes already in memory; `name` stands for the file in the
// message.
WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name = "in memory",
                     WavSamples samples = WavSamples::kPlayable);

// The same for bytes handed over piece by piece: `feed` calls its argument with each piece,
// in order. `size_hint`, the bytes' size as far as is known, sizes the room made for them.
WavData ReadWavPieces(const std::function<void(const std::function<void(std::string_view)>&)>& feed,
                      uint64_t size_hint, size_t max_frames, const std::string& name,
                      WavSamples samples = WavSamples::kPlayable);

}  // namespace vornak
