/*
 * Turns samples into WAV files in memory. Encode packs the samples, FmtChunk and DataChunk wrap
 * the header fields and the data, and Riff joins the chunks; Recording and Pcm16Recording run that
 * path for a consistent file. Numbers go out through PutLe, so the bytes do not depend on the
 * host's byte order.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace vornak::wav {
namespace {

// Lowest byte first: 22050 (0x5622) in two bytes is 22 56. Higher bytes are dropped, so a
// sign-extended negative comes out as two's complement: -2 in three bytes is FE FF FF.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

int BitsOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::Pcm8:
      return 8;
    case Encoding::Pcm16:
      return 16;
    case Encoding::Pcm24:
      return 24;
    case Encoding::Pcm32:
    case Encoding::Float32:
      return 32;
    case Encoding::Float64:
      return 64;
  }
  return 16;
}

bool IsFloat(Encoding encoding) { return encoding == Encoding::Float32 || encoding == Encoding::Float64; }

}  // namespace

Format FormatOf(Encoding encoding, int channels, int rate) {
  Format format;
  format.format_tag = IsFloat(encoding) ? kFloatTag : kPcmTag;
  format.channels = static_cast<uint16_t>(channels);
  format.sample_rate = static_cast<uint32_t>(rate);
  format.bits_per_sample = static_cast<uint16_t>(BitsOf(encoding));
  return format;
}

Chunk FmtChunk(const Format& f, std::optional<uint32_t> declared_size) {
  // Stereo at 24 bits gives 2 * 24 / 8 = 6, and at 48000 Hz a byte rate of 288000. A block_align
  // set by the caller also feeds the byte rate, unless that is set too.
  const uint16_t block = f.block_align.value_or(static_cast<uint16_t>(f.channels * f.bits_per_sample / 8));
  std::string body;
  PutLe(body, f.format_tag, 2);
  PutLe(body, f.channels, 2);
  PutLe(body, f.sample_rate, 4);
  PutLe(body, f.byte_rate.value_or(f.sample_rate * block), 4);
  PutLe(body, block, 2);
  PutLe(body, f.bits_per_sample, 2);
  // Plain PCM gets a 16-byte body, other tags 18. Only the size field is written; no extension
  // bytes follow, whatever it says.
  if (f.extension_size || f.format_tag != kPcmTag) PutLe(body, f.extension_size.value_or(0), 2);
  return {"fmt ", std::move(body), declared_size};
}

Chunk DataChunk(std::string bytes, std::optional<uint32_t> declared_size) {
  return {"data", std::move(bytes), declared_size};
}

std::string Riff(const std::vector<Chunk>& chunks) {
  std::string rest = "WAVE";
  for (const Chunk& chunk : chunks) {
    rest += chunk.id;
    // A declared size changes this number alone; the whole body still follows.
    PutLe(rest, chunk.declared_size.value_or(static_cast<uint32_t>(chunk.body.size())), 4);
    rest += chunk.body;
  }
  std::string out = "RIFF";
  // Counts the bytes really present, not the declared sizes: "WAVE", a 16-byte fmt body and 4 data
  // bytes make 4 + 24 + 12 = 40.
  PutLe(out, static_cast<uint32_t>(rest.size()), 4);
  return out + rest;
}

std::string Encode(Encoding encoding, const std::vector<double>& samples) {
  std::string out;
  const int bits = BitsOf(encoding);
  out.reserve(samples.size() * static_cast<size_t>(bits / 8));
  for (const double x : samples) {
    if (encoding == Encoding::Float32) {
      const float v = static_cast<float>(x);
      uint32_t raw;
      // Copies the bit pattern; a cast would convert the value to an integer.
      std::memcpy(&raw, &v, sizeof raw);
      PutLe(out, raw, 4);
    } else if (encoding == Encoding::Float64) {
      uint64_t raw;
      std::memcpy(&raw, &x, sizeof raw);
      PutLe(out, raw, 8);
    } else {
      // For 16 bits `full` is 32767, so 1.0 and -1.0 give 32767 and -32767; -32768 is reached only
      // by samples beyond -1. In 8 bits 0.5 gives 63.5, rounded to 64 and stored as 192.
      const double full = std::ldexp(1.0, bits - 1) - 1;
      const double v = std::clamp(std::round(x * full), -full - 1, full);
      const auto code = static_cast<int64_t>(v);
      // 8-bit WAV is unsigned, centred on 128; wider PCM is two's complement.
      PutLe(out, static_cast<uint64_t>(encoding == Encoding::Pcm8 ? code + 128 : code), bits / 8);
    }
  }
  return out;
}

std::string Recording(Encoding encoding, int channels, int rate, const std::vector<double>& samples) {
  std::string data = Encode(encoding, samples);
  // Taken before the pad is added: three 8-bit samples declare 3 bytes and occupy 4.
  const auto size = static_cast<uint32_t>(data.size());
  if (data.size() % 2) data += '\0';  // RIFF pads an odd chunk; the size field does not count the pad
  return Riff({FmtChunk(FormatOf(encoding, channels, rate)), DataChunk(std::move(data), size)});
}

std::string EncodePcm16(const std::vector<int16_t>& samples) {
  std::string data;
  data.reserve(samples.size() * 2);
  for (const int16_t s : samples) PutLe(data, static_cast<uint16_t>(s), 2);
  return data;
}

std::string Pcm16Recording(const std::vector<int16_t>& samples, int rate, int channels) {
  // Two bytes a sample keep the data even, so no pad is needed.
  return Riff({FmtChunk(FormatOf(Encoding::Pcm16, channels, rate)), DataChunk(EncodePcm16(samples))});
}

std::vector<double> Sine(int rate, double hz, int frames, double amplitude) {
  // A negative count gives an empty result; cast directly it would become a huge size.
  std::vector<double> out(static_cast<size_t>(std::max(frames, 0)));
  for (int n = 0; n < frames; ++n)
    out[static_cast<size_t>(n)] = amplitude * std::sin(2 * std::numbers::pi * hz * n / rate);
  return out;
}

bool Save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing pushes buffered bytes out, so a failed write shows in the result, as a failed open
  // does.
  return static_cast<bool>(out.flush());
}

}  // namespace vornak::wav
