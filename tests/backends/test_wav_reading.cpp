// Recordings read through libsndfile. libsndfile's own parser of LIST and INFO chunks
// (text tags, cue labels) spins for minutes on some crafted chunks, so the reader walks
// a WAV file's chunks itself and shows libsndfile only the format and the sound: every
// sample byte as the file holds it, every other file as it is.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "backends/wav_reader.h"
#include "platform/failure.h"
#include "temp_dir.h"
#include "test_system.h"
#include "wav_writer.h"

namespace vornak {
namespace {

constexpr size_t kMaxFrames = 1 << 20;

// Files the recording fuzzer found: each kept libsndfile busy for minutes, in a LIST
// chunk (A, B), in a big-endian file's INFO chunk (C), in an INFO chunk after an empty
// data chunk (D) or in an RF64 file's LIST chunks (E).
const char kSpinsA[] =
    "\x52\x49\x46\x46\x0a\x08\x00\x00\x57\x41\x56\x45\x4c\x49\x53\x54\x06\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xdf\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x69\x64\x6c\x65\x00\x98\x3a\x40\x38\x3b\x80\x73\x74\x3c";
const char kSpinsC[] =
    "\x52\x49\x46\x58\xc8\x07\x00\x00\x57\x41\x56\x45\x49\x4e\x46\x4f\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xdf\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x20\x6c\x65\x5f\x72\x65\x2d\x69";
const char kSpinsD[] =
    "\x52\x49\x46\x46\x98\x00\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x20\x10\x00\x00\x00\x01\x00\x01\x00\x22\x56\x00\x74"
    "\x61\x64\x00\x00\x40\x80\xc1\x00\x64\x61\x74\x61\x00\x00\x00\x00\x49\x4e\x46\x4f\x74\x65\x74\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xef\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\x61\x64\x00\x60\xda";
const char kSpinsE[] =
    "\x52\x46\x36\x34\x0a\x08\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x3d\x10\x00\x00\x00\x03\x00\x02\x00\x44\xac\x00\x00"
    "\x76\x62\x05\x00\x08\x00\x20\x00\x4c\x49\x53\x54\x04\x00\x00\x00\xf0\x00\x00\x00\x4c\x49\x53\x54\x21\x00\x00\x00"
    "\x49\x4e\x02\xc3\x00\x44\xac\x00\x00\x76\x01\x62\x05\x00\x08\x00\x20\x00\x4c\x49\x53\x54\x03\x00\x00\x06\x01\x49"
    "\x46\x00\x52\x00\x00\x49\x4e\x46\x4f\x49\x4e\x57\x41\x5f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\x5d\xff\xff\xff\xff\xff\xff\xff\xff\xe7\xff\xff\xff\xff\xff\xff\xff\xff\xff\x45\x66\x46\x00\x00\x00\x03\x00";
const char kSpinsB[] =
    "\x52\x49\x46\x46\x0a\x08\x00\x00\x57\x41\x56\x45\x4c\x49\x53\x54\x06\x00\x52\x00\x00\x69\x5a\x6c\xf7\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\x49\x46\x46\xb4\x01\x00\x00\x57\x41\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x65\x00\x98\xc7\x56\x40"
    "\x38\x3b\x45\x00\x00\x35\x3c";

std::string Tags(const std::string& text) {
  // "INFO", then an INAM sub-chunk holding the text.
  std::string body = "INFOINAM";
  const uint32_t size = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) body += static_cast<char>(size >> (8 * i));
  return body + text;
}

TEST(ReadWav, ListChunksAnywhereLeaveTheSamplesAsTheyAre) {
  const std::vector<int16_t> samples = {0, 1000, -2000, 3000, -4000, 5000, 32767, -32768, 7, -7};
  const wav::Chunk fmt = wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050));
  const wav::Chunk data = wav::DataChunk(wav::EncodePcm16(samples));
  const wav::Chunk list{"LIST", Tags("Idle, warm"), {}};
  // As a writer leaves a file it never closed: RIFF size 8, data size 0.
  std::string unclosed = wav::Riff({fmt, wav::DataChunk(wav::EncodePcm16(samples), 0)});
  unclosed.replace(4, 4, std::string("\x08\x00\x00\x00", 4));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no LIST", wav::Riff({fmt, data})},
      {"never closed", unclosed},
      {"LIST before the data", wav::Riff({fmt, list, data})},
      {"LIST after the data", wav::Riff({fmt, data, list})},
      {"INFO before the data", wav::Riff({fmt, {"INFO", Tags("Idle").substr(4), {}}, data})},
      {"odd LIST and its pad byte", wav::Riff({fmt, {"LIST", Tags("odd") + std::string(1, '\0'), 15}, data})},
      // libsndfile alone finds no data chunk in this one.
      {"an odd chunk without its pad byte", wav::Riff({fmt, {"junk", "abc", {}}, data})},
      {"a LIST that holds chunk headers", wav::Riff({fmt, {"LIST", Tags("data\xff\xff\xff\xff fmt "), {}}, data})},
      {"garbage after the data",
       wav::Riff({fmt, data}) + std::string("\x01\x02\xff\xfe\x00\x00\x00\x00LIST\xff\xff\xff\xff", 16)},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(from_file ? "from a file" : "from memory");
      WavData wav;
      ASSERT_NO_THROW(wav = from_file ? ReadWavFile(dir.Write("rec.wav", c.bytes), kMaxFrames)
                                      : ReadWavBytes(c.bytes, kMaxFrames));
      ASSERT_EQ(wav.samples.size(), samples.size());
      for (size_t i = 0; i < samples.size(); ++i) EXPECT_FLOAT_EQ(wav.samples[i] * 32768.0f, samples[i]) << i;
    }
  }
}

void PutSize(std::string& out, uint64_t value, int bytes, bool big_endian = false) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * (big_endian ? bytes - 1 - i : i)));
}

// A WAVE file in any of the three RIFF forms, chunks exactly as given (no pad bytes added).
// RIFX writes every size (and the fmt fields) big-endian; RF64 puts a ds64 chunk first
// that gives the data size `rf64_data_size`, and the data chunk's size field is as given.
std::string Wave(const std::string& magic, const std::vector<wav::Chunk>& chunks, uint64_t rf64_data_size = 0) {
  const bool big = magic == "RIFX";
  std::string rest = "WAVE";
  if (magic == "RF64") {
    rest += "ds64";
    PutSize(rest, 28, 4);
    PutSize(rest, 0, 8);  // the RIFF size: not read
    PutSize(rest, rf64_data_size, 8);
    PutSize(rest, 0, 8);  // the frame count: not read
    PutSize(rest, 0, 4);
  }
  for (const wav::Chunk& chunk : chunks) {
    rest += chunk.id;
    PutSize(rest, chunk.declared_size.value_or(static_cast<uint32_t>(chunk.body.size())), 4, big);
    rest += chunk.body;
  }
  std::string out = magic;
  PutSize(out, magic == "RF64" ? 0xFFFFFFFFu : rest.size(), 4, big);
  return out + rest;
}

// The fmt chunk of a big-endian file: the same fields, each byte-swapped.
wav::Chunk BigEndianFmt(const wav::Format& f) {
  std::string body;
  PutSize(body, f.format_tag, 2, true);
  PutSize(body, f.channels, 2, true);
  PutSize(body, f.sample_rate, 4, true);
  PutSize(body, f.sample_rate * f.channels * f.bits_per_sample / 8, 4, true);
  PutSize(body, f.channels * f.bits_per_sample / 8, 2, true);
  PutSize(body, f.bits_per_sample, 2, true);
  if (f.format_tag != wav::kPcmTag) PutSize(body, 0, 2, true);
  return {"fmt ", body, {}};
}

// What each sample's stored bytes mean, decoded here independently of libsndfile: 8-bit
// is unsigned around 128, wider PCM two's complement scaled by 2^(bits-1), float as it is
// unless it is damage (not finite, or more than 64 times full scale), which reads as 0.
std::vector<float> Decode(const std::string& data, wav::Encoding encoding, bool big_endian) {
  const int bytes = encoding == wav::Encoding::Pcm8 ? 1 : encoding == wav::Encoding::Pcm16 ? 2
                    : encoding == wav::Encoding::Pcm24                                       ? 3
                                                                                             : 4;
  std::vector<float> out;
  for (size_t at = 0; at + bytes <= data.size(); at += bytes) {
    uint32_t raw = 0;
    for (int i = 0; i < bytes; ++i)
      raw |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + (big_endian ? bytes - 1 - i : i)])) << (8 * i);
    if (encoding == wav::Encoding::Float32) {
      float value;
      std::memcpy(&value, &raw, sizeof value);
      out.push_back(std::isfinite(value) && std::fabs(value) <= 64 ? value : 0.0f);
    } else if (encoding == wav::Encoding::Pcm8) {
      out.push_back(static_cast<float>((static_cast<int>(raw) - 128) / 128.0));
    } else {
      const int shift = 32 - 8 * bytes;
      const int32_t code = static_cast<int32_t>(raw << shift) >> shift;
      out.push_back(static_cast<float>(std::ldexp(code, -(8 * bytes - 1))));
    }
  }
  return out;
}

// Sample bytes that spell chunk names, at every alignment, in every RIFF form and
// sample format: each sample reads back exactly as stored, bit for bit.
TEST(ReadWav, SampleBytesThatSpellChunkNamesReadBackExactly) {
  std::string data;
  for (int shift = 0; shift < 4; ++shift)
    data += std::string(static_cast<size_t>(shift), '\x01') + "LIST" + "INFO" + "data" + "fmt " + "ds64" +
            std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8);
  data.resize(data.size() / 24 * 24);  // whole frames of every format, mono and stereo
  const struct {
    const char* name;
    wav::Encoding encoding;
  } formats[] = {{"8-bit", wav::Encoding::Pcm8},
                 {"16-bit", wav::Encoding::Pcm16},
                 {"24-bit", wav::Encoding::Pcm24},
                 {"32-bit", wav::Encoding::Pcm32},
                 {"float", wav::Encoding::Float32}};
  test::TempDir dir;
  for (const auto& format : formats) {
    for (const char* magic : {"RIFF", "RIFX", "RF64"}) {
      for (const int channels : {1, 2}) {
        SCOPED_TRACE(std::string(format.name) + " " + magic + " " + std::to_string(channels) + " channels");
        const bool big = std::string(magic) == "RIFX";
        const wav::Format f = wav::FormatOf(format.encoding, channels, 22050);
        const wav::Chunk fmt = big ? BigEndianFmt(f) : wav::FmtChunk(f);
        const wav::Chunk list{"LIST", Tags("data fmt LIST INFO"), {}};
        const std::string bytes =
            Wave(magic, {fmt, list, {"data", data, magic == std::string("RF64") ? 0xFFFFFFFFu : data.size()}, list},
                 data.size());
        const std::vector<float> stored = Decode(data, format.encoding, big);
        for (const bool from_file : {false, true}) {
          SCOPED_TRACE(from_file ? "from a file" : "from memory");
          WavData wav;
          ASSERT_NO_THROW(wav = from_file ? ReadWavFile(dir.Write("rec.wav", bytes), kMaxFrames)
                                          : ReadWavBytes(bytes, kMaxFrames));
          EXPECT_EQ(wav.channels, channels);
          ASSERT_EQ(wav.samples.size(), stored.size());
          EXPECT_EQ(std::memcmp(wav.samples.data(), stored.data(), stored.size() * sizeof(float)), 0);
        }
      }
    }
  }
}

// libsndfile reading a file's bytes from memory, as it would with no help.
struct PlainRead {
  SF_INFO info{};
  std::vector<float> samples;
  bool opened = false;
};

PlainRead ReadPlainly(const std::string& bytes) {
  struct Memory {
    const std::string* bytes;
    sf_count_t pos = 0;
  } memory{&bytes};
  SF_VIRTUAL_IO io{
      [](void* m) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes->size()); },
      [](sf_count_t offset, int whence, void* m) -> sf_count_t {
        auto& f = *static_cast<Memory*>(m);
        const sf_count_t base =
            whence == SEEK_CUR ? f.pos : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes->size()) : 0;
        return base + offset < 0 ? -1 : (f.pos = base + offset);
      },
      [](void* out, sf_count_t count, void* m) -> sf_count_t {
        auto& f = *static_cast<Memory*>(m);
        const sf_count_t size = static_cast<sf_count_t>(f.bytes->size());
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f.pos));
        if (n > 0) std::memcpy(out, f.bytes->data() + f.pos, static_cast<size_t>(n));
        f.pos += n;
        return n;
      },
      [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](void* m) -> sf_count_t { return static_cast<Memory*>(m)->pos; }};
  PlainRead plain;
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &plain.info, &memory);
  if (!file) return plain;
  plain.opened = true;
  std::vector<float> block(4096 * static_cast<size_t>(plain.info.channels));
  for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;)
    plain.samples.insert(plain.samples.end(), block.begin(), block.begin() + got * plain.info.channels);
  sf_close(file);
  return plain;
}

void ExpectReadAsPlainly(const std::string& bytes, const test::TempDir& dir) {
  const PlainRead plain = ReadPlainly(bytes);
  ASSERT_TRUE(plain.opened) << sf_strerror(nullptr);
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "from memory");
    WavData wav;
    ASSERT_NO_THROW(wav = from_file ? ReadWavFile(dir.Write("rec.wav", bytes), kMaxFrames)
                                    : ReadWavBytes(bytes, kMaxFrames));
    EXPECT_EQ(wav.sndfile_format, plain.info.format);
    EXPECT_EQ(wav.channels, plain.info.channels);
    EXPECT_EQ(wav.sample_rate, plain.info.samplerate);
    ASSERT_EQ(wav.samples.size(), plain.samples.size());
    EXPECT_EQ(std::memcmp(wav.samples.data(), plain.samples.data(), plain.samples.size() * sizeof(float)), 0);
  }
}

// Every container and sample format libsndfile writes, with text tags (a LIST chunk in
// the WAV forms), reads exactly as libsndfile alone reads it: format, rate, channels and
// every sample bit for bit.
TEST(ReadWav, EveryContainerAndFormatReadsAsLibsndfileReadsIt) {
  const int wav_subtypes[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16,  SF_FORMAT_PCM_24,  SF_FORMAT_PCM_32,
                              SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE,  SF_FORMAT_ULAW,    SF_FORMAT_ALAW,
                              SF_FORMAT_GSM610, SF_FORMAT_IMA_ADPCM, SF_FORMAT_MS_ADPCM};
  std::vector<std::pair<std::string, int>> formats;
  for (const int subtype : wav_subtypes) formats.emplace_back("WAV", SF_FORMAT_WAV | subtype);
  for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT})
    formats.emplace_back("WAVEX", SF_FORMAT_WAVEX | subtype);
  for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, SF_FORMAT_ULAW})
    formats.emplace_back("RF64", SF_FORMAT_RF64 | subtype);
  for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT})
    formats.emplace_back("RIFX", SF_FORMAT_WAV | SF_ENDIAN_BIG | subtype);
  for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_S8})
    formats.emplace_back("AIFF", SF_FORMAT_AIFF | subtype);
  formats.emplace_back("AU", SF_FORMAT_AU | SF_FORMAT_PCM_16);
  formats.emplace_back("W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16);
  formats.emplace_back("FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  formats.emplace_back("OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  test::TempDir dir;
  for (const auto& [container, format] : formats) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(container + " format 0x" + [](int f) {
        char text[16];
        std::snprintf(text, sizeof text, "%06x", f);
        return std::string(text);
      }(format) + ", " + std::to_string(channels) + " channels");
      SF_INFO info{};
      info.samplerate = 22050;
      info.channels = channels;
      info.format = format;
      if (!sf_format_check(&info)) {
        ASSERT_EQ(format, SF_FORMAT_WAV | SF_FORMAT_GSM610);  // mono only
        continue;
      }
      const std::string path = dir.Path() + "/written";
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
      sf_set_string(file, SF_STR_TITLE, "Idle, warm: LIST INFO data");
      sf_set_string(file, SF_STR_COMMENT, "Recorded on the Arlet test stand");
      std::vector<float> frames;
      for (int n = 0; n < 3000; ++n)
        for (int c = 0; c < channels; ++c)
          frames.push_back(static_cast<float>(0.6 * std::sin(0.037 * n * (c + 1)) + 0.2 * std::sin(0.51 * n)));
      ASSERT_EQ(sf_writef_float(file, frames.data(), 3000), 3000);
      sf_close(file);
      ExpectReadAsPlainly(test::ReadAll(path), dir);
    }
  }
}

// The sizes a writer left unset or wrong, and chunks laid out as writers really do:
// read as libsndfile alone reads them, which it does without a hang here.
TEST(ReadWav, UnsetSizesAndOddLayoutsReadAsLibsndfileReadsThem) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 1001; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 60000 - 30000));
  const std::string pcm = wav::EncodePcm16(samples);
  const wav::Chunk fmt = wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050));
  const wav::Chunk padded{"junk", std::string("abc\0", 4), 3};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"streamed: data size 0xFFFFFFFF", wav::Riff({fmt, wav::DataChunk(pcm, 0xFFFFFFFFu)})},
      {"data size past the end", wav::Riff({fmt, wav::DataChunk(pcm, 0x00100000u)})},
      {"odd data size, padded, then tags", wav::Riff({fmt, wav::DataChunk(pcm.substr(1) + '\0', 2001),
                                                      {"LIST", Tags("tail"), {}}})},
      {"an odd chunk with its pad byte", wav::Riff({fmt, padded, wav::DataChunk(pcm)})},
      {"RF64, data size in ds64", Wave("RF64", {fmt, wav::DataChunk(pcm, 0xFFFFFFFFu)}, pcm.size())},
      {"RF64, ds64 data size past the end", Wave("RF64", {fmt, wav::DataChunk(pcm, 0xFFFFFFFFu)}, 1u << 30)},
      {"RIFX", Wave("RIFX", {BigEndianFmt(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050)), wav::DataChunk(pcm)})},
      {"a fact chunk before the data", wav::Riff({fmt, {"fact", std::string("\xe9\x03\0\0", 4), {}}, wav::DataChunk(pcm)})},
      {"fmt with an extension", wav::Riff({{"fmt ", fmt.body + std::string("\0\0", 2), 18}, wav::DataChunk(pcm)})},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReadAsPlainly(c.bytes, dir);
  }
}

// What common writers leave: a data size never filled in (0, with or without the RIFF
// size) or a stream's (0xFFFFFFFF) runs to the end of the file, as other readers take
// it, and the fmt chunk may come after the data. Every sample reads exactly as stored,
// in every RIFF form, and the reading is noted; a data size of 0 followed by whole
// chunks is an empty data chunk.
TEST(ReadWav, SizesNeverFilledInAndFmtAfterDataReadEverySampleAndAreNoted) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 1001; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 60000 - 30000));
  const std::string pcm = wav::EncodePcm16(samples);
  const auto set_riff_size = [](std::string bytes, uint32_t size) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(size >> (8 * i));
    return bytes;
  };
  const struct {
    const char* magic;
    wav::Chunk fmt;
  } forms[] = {{"RIFF", wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050))},
               {"RIFX", BigEndianFmt(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050))}};
  const wav::Chunk list{"LIST", Tags("Idle"), {}};
  test::TempDir dir;
  for (const auto& form : forms) {
    const bool big = std::string(form.magic) == "RIFX";
    const auto data = [&](const std::string& body, uint32_t size) { return wav::Chunk{"data", body, size}; };
    const struct {
      const char* what;
      std::string bytes;
      std::string note;  // a part of the one note; "" for none
    } cases[] = {
        {"data size 0, RIFF size set", Wave(form.magic, {form.fmt, data(pcm, 0)}),
         "Its data size is 0, as a writer leaves it that never came back to fill in its sizes: the 2002 bytes"},
        {"data size 0, RIFF size 0", set_riff_size(Wave(form.magic, {form.fmt, data(pcm, 0)}), 0),
         "fill in its sizes (its RIFF size too): the 2002 bytes"},
        {"data size 0, RIFF size 4", set_riff_size(Wave(form.magic, {form.fmt, data(pcm, 0)}), big ? 0x04000000 : 4),
         "(its RIFF size too)"},
        {"data size 0xFFFFFFFF", Wave(form.magic, {form.fmt, data(pcm, 0xFFFFFFFFu)}),
         "Its data size is 0xFFFFFFFF, a stream's unknown size: the 2002 bytes"},
        {"fmt after the data", Wave(form.magic, {list, data(pcm, 2002), list, form.fmt}),
         "Its fmt chunk comes after its data chunk: it is read as though it came first."},
        {"fmt and fact after the data",
         Wave(form.magic, {data(pcm, 2002), {"fact", std::string("\xe9\x03\0\0", 4), {}}, form.fmt}),
         "Its fmt chunk comes after its data chunk"},
        {"sizes set", Wave(form.magic, {form.fmt, list, data(pcm, 2002)}), ""},
        {"RIFF size 0, data size set", set_riff_size(Wave(form.magic, {form.fmt, data(pcm, 2002), list}), 0), ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form.magic) + ": " + c.what);
      const std::vector<float> stored = Decode(pcm, wav::Encoding::Pcm16, big);
      for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "from a file" : "from memory");
        WavData wav;
        ASSERT_NO_THROW(wav = from_file ? ReadWavFile(dir.Write("rec.wav", c.bytes), kMaxFrames)
                                        : ReadWavBytes(c.bytes, kMaxFrames));
        ASSERT_EQ(wav.samples.size(), stored.size());
        EXPECT_EQ(std::memcmp(wav.samples.data(), stored.data(), stored.size() * sizeof(float)), 0);
        if (c.note.empty()) {
          EXPECT_TRUE(wav.notes.empty()) << wav.notes[0];
        } else {
          ASSERT_EQ(wav.notes.size(), 1u);
          EXPECT_NE(wav.notes[0].find(c.note), std::string::npos) << wav.notes[0];
        }
      }
    }
    // Whole chunks after a data size of 0: the data chunk is empty, and said to be.
    for (const std::string& bytes : {Wave(form.magic, {form.fmt, data("", 0), list}),
                                     set_riff_size(Wave(form.magic, {form.fmt, data("", 0), list, list}), 0)}) {
      try {
        ReadWavBytes(bytes, kMaxFrames);
        ADD_FAILURE() << "an empty data chunk was read";
      } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("no frames: its data chunk is empty."), std::string::npos)
            << failure.what();
      }
    }
  }
}

// Damaged float samples (not finite, or beyond 64 times full scale) read as 0 for the
// bank and as stored when asked; the other samples, beyond full scale included, as
// stored either way.
TEST(ReadWav, DamagedFloatSamplesPlayAsSilenceAndReadAsStoredWhenAsked) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> stored = {0.25f, 100.0f, -inf, inf, std::numeric_limits<float>::quiet_NaN(),
                                     2.0f,  -64.0f, 64.5f, 1e30f, -0.5f};
  std::string body(stored.size() * sizeof(float), '\0');
  std::memcpy(body.data(), stored.data(), body.size());
  const std::string bytes =
      wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Float32, 1, 22050)), wav::DataChunk(body)});
  const WavData as_stored = ReadWavBytes(bytes, kMaxFrames, "rec", WavSamples::kAsStored);
  ASSERT_EQ(as_stored.samples.size(), stored.size());
  EXPECT_EQ(std::memcmp(as_stored.samples.data(), stored.data(), body.size()), 0);
  const WavData playable = ReadWavBytes(bytes, kMaxFrames);
  const std::vector<float> plays = {0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, -64.0f, 0.0f, 0.0f, -0.5f};
  ASSERT_EQ(playable.samples.size(), plays.size());
  for (size_t i = 0; i < plays.size(); ++i) EXPECT_EQ(playable.samples[i], plays[i]) << i;
}

// A recording cut short at every byte, in the containers libsndfile writes: it reads
// the whole frames that are there, or is refused saying what is wrong with it (where
// the file ends, which chunk is missing or empty), never with libsndfile's "Unspecified
// internal error" or "Format not recognised" for a file that starts as one it knows.
TEST(ReadWav, ARecordingCutAtAnyByteIsReadOrSaysWhatIsWrong) {
  const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16,    SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                         SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,   SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                         SF_FORMAT_AIFF | SF_FORMAT_PCM_16,   SF_FORMAT_AIFF | SF_FORMAT_ULAW,
                         SF_FORMAT_WAV | SF_ENDIAN_BIG | SF_FORMAT_PCM_24};
  test::TempDir dir;
  for (const int format : formats) {
    SCOPED_TRACE(format);
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    const std::string path = dir.Path() + "/written";
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<float> tone(300, 0.25f);
    ASSERT_EQ(sf_writef_float(file, tone.data(), 300), 300);
    sf_close(file);
    const std::string whole = test::ReadAll(path);
    const size_t all_frames = ReadWavBytes(whole, kMaxFrames).Frames();  // ADPCM's in whole blocks
    int read = 0;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      try {
        const WavData wav = ReadWavBytes(whole.substr(0, cut), kMaxFrames, "cut.wav");
        EXPECT_LE(wav.Frames(), all_frames);
        ++read;
      } catch (const Failure& failure) {
        const std::string why = failure.what();
        EXPECT_EQ(why.rfind("Recording cut.wav: ", 0), 0u) << why;
        EXPECT_EQ(why.find("Unspecified internal error"), std::string::npos) << why;
        EXPECT_EQ(why.find("Format not recognised"), std::string::npos) << why;
        EXPECT_NE(why, "Recording cut.wav: no frames.");
      }
    }
    EXPECT_GT(read, 0);
  }
}

// A pipe, a device or a folder in a recording's place is refused at once: the pipe has
// no writer and the device never ends, so a read of either would never return.
TEST(ReadWav, WhatIsNoRegularFileIsRefusedAtOnce) {
  test::TempDir dir;
  const std::string pipe = dir.Path() + "/pipe.wav";
  ASSERT_TRUE(test::MakeFifo(pipe));
  for (const std::string& path : {pipe, std::string("/dev/zero"), dir.Path()}) {
    SCOPED_TRACE(path);
    try {
      ReadWavFile(path, kMaxFrames);
      ADD_FAILURE() << "read";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
    }
  }
}

TEST(ReadWav, CraftedListChunksAreRefusedAtOnce) {
  const std::string cases[] = {
      std::string(kSpinsA, sizeof kSpinsA - 1),
      std::string(kSpinsB, sizeof kSpinsB - 1),
      std::string(kSpinsC, sizeof kSpinsC - 1),
      std::string(kSpinsD, sizeof kSpinsD - 1),
      std::string(kSpinsE, sizeof kSpinsE - 1),
      // A LIST that claims more than the file holds, before any data.
      wav::Riff({{"LIST", std::string(40, '\xff'), 0xFFFFFF06u}}),
  };
  test::TempDir dir;
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(ReadWavBytes(bytes, kMaxFrames), Failure);
    EXPECT_THROW(ReadWavFile(dir.Write("spins.wav", bytes), kMaxFrames), Failure);
  }
}

}  // namespace
}  // namespace vornak
