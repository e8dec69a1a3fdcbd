// Recordings read through libsndfile: LIST and INFO chunks (text tags, cue labels).
// libsndfile's own parser of them spins for minutes on some crafted chunks, so the reader
// shows their names one letter off, as chunks it skips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/openal_wav.h"
#include "platform/failure.h"
#include "temp_dir.h"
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

// Sample bytes that spell a name: one byte is shown one step off, nothing else changes.
TEST(ReadWav, SamplesThatSpellListOrInfoChangeByOneStepAtMost) {
  // "LIST" as two 16-bit samples, then "INFO" starting in the middle of a sample.
  const std::string data = std::string("\x00\x00LIST\x00", 7) + "INFO" + std::string(5, '\0');
  const std::string bytes =
      wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050)), wav::DataChunk(data)});
  const WavData wav = ReadWavBytes(bytes, kMaxFrames);
  ASSERT_EQ(wav.samples.size(), data.size() / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i) {
    const int16_t stored =
        static_cast<int16_t>(static_cast<uint8_t>(data[2 * i]) | static_cast<uint8_t>(data[2 * i + 1]) << 8);
    const int16_t shown = static_cast<int16_t>(std::lround(wav.samples[i] * 32768.0f));
    SCOPED_TRACE(i);
    if (i == 1)
      EXPECT_EQ(shown, stored + 1);  // 'L' became 'M', the sample's low byte
    else if (i == 3)
      EXPECT_EQ(shown, stored - 256);  // 'I' became 'H', the sample's high byte
    else
      EXPECT_EQ(shown, stored);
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
