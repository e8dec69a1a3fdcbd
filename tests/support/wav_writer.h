#pragma once
// RIFF WAV files built byte by byte, for the tests, the benchmarks, the fuzzers and the
// demo generator: well-formed recordings of any sample format, and damaged ones whose
// header fields and chunks are set to anything. Standard library only, so that every
// one of them can link it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornak::wav {

inline constexpr uint16_t kPcmTag = 1;
inline constexpr uint16_t kFloatTag = 3;

// How the samples are stored: integer PCM (8-bit unsigned, as WAV stores it) or IEEE float.
enum class Encoding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };

// The fmt chunk's fields. The derived ones follow the others unless set, so that a test
// can write a header that contradicts itself.
struct Format {
  uint16_t format_tag = kPcmTag;
  uint16_t channels = 1;
  uint32_t sample_rate = 22050;
  uint16_t bits_per_sample = 16;
  std::optional<uint32_t> byte_rate;       // sample_rate × block_align when unset
  std::optional<uint16_t> block_align;     // channels × bits_per_sample / 8 when unset
  std::optional<uint16_t> extension_size;  // cbSize; written as 0 for a tag other than PCM when unset
};

// The consistent fields for `encoding`.
Format FormatOf(Encoding encoding, int channels, int rate);

// One chunk: its four-character id, its body, and the size its header declares.
struct Chunk {
  std::string id;
  std::string body;
  std::optional<uint32_t> declared_size;  // the body's size when unset
};

Chunk FmtChunk(const Format& format, std::optional<uint32_t> declared_size = std::nullopt);
Chunk DataChunk(std::string bytes, std::optional<uint32_t> declared_size = std::nullopt);

// "RIFF", the size of what follows, "WAVE" and the chunks exactly as given: no pad byte
// after an odd body, so that a damaged file is written as the test spells it.
std::string Riff(const std::vector<Chunk>& chunks);

// Interleaved samples in -1..1 as `encoding` stores them: PCM scaled by its full scale,
// rounded to nearest and clipped; float as it is.
std::string Encode(Encoding encoding, const std::vector<double>& samples);
// 16-bit PCM samples exactly as given.
std::string EncodePcm16(const std::vector<int16_t>& samples);

// A well-formed recording: the fmt and data chunks, with a pad byte after odd data.
std::string Recording(Encoding encoding, int channels, int rate, const std::vector<double>& samples);
// A well-formed 16-bit PCM recording of exactly these samples.
std::string Pcm16Recording(const std::vector<int16_t>& samples, int rate, int channels = 1);

// `frames` samples of amplitude × sin(2π hz n / rate).
std::vector<double> Sine(int rate, double hz, int frames, double amplitude);

// Writes `bytes` to `path`, replacing what was there; false when that fails.
bool Save(const std::string& path, const std::string& bytes);

}  // namespace vornak::wav
