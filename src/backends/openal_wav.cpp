#include "backends/openal_wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vornak {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// The bytes libsndfile is shown of a file. libsndfile's parser of a RIFF WAVE file's LIST
// and INFO chunks (text tags, cue labels, nothing the sound needs) can spin for minutes on
// a crafted one, so each is shown as JUNK, which it skips by its size; and where
// the chunks can no longer be followed, the file is shown to end, so that no such chunk
// is found by the parser's own search beyond. Other files are shown as they are.
class ShownFile {
 public:
  using ReadAt = std::function<size_t(uint64_t offset, char* out, size_t count)>;

  ShownFile(ReadAt read, uint64_t size) : m_read(std::move(read)), m_length(size) { FollowRiffChunks(); }

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<ShownFile*>(self)->m_length); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& f = *static_cast<ShownFile*>(self);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = f.m_pos + offset;
    if (whence == SEEK_END) target = static_cast<sf_count_t>(f.m_length) + offset;
    if (target < 0) return -1;
    f.m_pos = target;  // past the end is allowed, as for a file; reads there give nothing
    return f.m_pos;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto& f = *static_cast<ShownFile*>(self);
    const sf_count_t length = static_cast<sf_count_t>(f.m_length);
    if (count <= 0 || f.m_pos >= length) return 0;
    const size_t wanted = static_cast<size_t>(std::min(count, length - f.m_pos));
    const uint64_t at = static_cast<uint64_t>(f.m_pos);
    const size_t got = f.m_read(at, static_cast<char*>(out), wanted);
    for (const uint64_t id : f.m_renamed)  // "JUNK" over each LIST or INFO id the read covers
      for (uint64_t i = 0; i < 4; ++i)
        if (id + i >= at && id + i < at + got) static_cast<char*>(out)[id + i - at] = "JUNK"[i];
    f.m_pos += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<ShownFile*>(self)->m_pos; }

 private:
  bool ReadExactly(uint64_t at, char* out, size_t count) const {
    return at + count <= m_length && m_read(at, out, count) == count;
  }
  static bool Printable(const char* id) {
    return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c < 0x7F; });
  }

  void FollowRiffChunks() {
    char head[12];
    if (!ReadExactly(0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0) return;
    const bool big_endian = std::memcmp(head, "RIFX", 4) == 0;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!big_endian && !rf64 && std::memcmp(head, "RIFF", 4) != 0) return;
    const auto size_of = [big_endian](const unsigned char* b) -> uint64_t {
      return big_endian ? (uint64_t{b[0]} << 24 | uint64_t{b[1]} << 16 | uint64_t{b[2]} << 8 | b[3])
                        : (uint64_t{b[3]} << 24 | uint64_t{b[2]} << 16 | uint64_t{b[1]} << 8 | b[0]);
    };
    const uint64_t riff_size = size_of(reinterpret_cast<const unsigned char*>(head + 4));
    uint64_t rf64_data_size = 0;
    uint64_t at = 12;
    while (at + 8 <= m_length) {
      char chunk[8];
      if (!ReadExactly(at, chunk, sizeof chunk) || !Printable(chunk)) {
        m_length = at;  // no chunk to follow here
        return;
      }
      uint64_t size = size_of(reinterpret_cast<const unsigned char*>(chunk + 4));
      if (std::memcmp(chunk, "LIST", 4) == 0 || std::memcmp(chunk, "INFO", 4) == 0) m_renamed.push_back(at);
      if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
        unsigned char data_size[8];
        if (ReadExactly(at + 16, reinterpret_cast<char*>(data_size), 8))
          for (int i = 7; i >= 0; --i) rf64_data_size = rf64_data_size << 8 | data_size[i];
      }
      if (std::memcmp(chunk, "data", 4) == 0) {
        if (rf64 && size == 0xFFFFFFFF) size = rf64_data_size;
        // A file its writer never closed (RIFF and data sizes still 0 and 8): libsndfile
        // takes the samples to run to the end. Any other empty data chunk is followed
        // by more chunks, as it parses them.
        if (size == 0 && riff_size == 8 && m_length > 44) return;
      }
      // Chunks are padded to an even size, and libsndfile always steps over the pad.
      at += 8 + size + size % 2;
    }
  }

  ReadAt m_read;
  uint64_t m_length;
  sf_count_t m_pos = 0;
  std::vector<uint64_t> m_renamed;  // offsets of the LIST and INFO ids shown as JUNK
};

WavData ReadOpened(SNDFILE* opened, const SF_INFO& info, const std::string& name, size_t max_frames) {
  const auto fail = [&](const std::string& why) { throw Failure("Recording " + name + ": " + why); };
  SndFile file(opened);
  if (!file) fail(sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2) fail(std::to_string(info.channels) + " channels, not 1 or 2.");
  if (info.samplerate <= 0) fail("no sample rate.");

  WavData wav;
  wav.channels = info.channels;
  wav.sample_rate = info.samplerate;
  wav.sndfile_format = info.format;
  // Read in blocks rather than trusting the header's frame count, so that a header
  // that claims a huge length costs nothing before the data runs out. A short file or
  // allowance needs no more than a short block.
  constexpr sf_count_t kMaxBlockFrames = 65536;
  sf_count_t block_frames = kMaxBlockFrames;
  if (info.frames >= 0 && info.frames < block_frames) block_frames = std::max<sf_count_t>(info.frames + 1, 256);
  if (max_frames < static_cast<size_t>(block_frames)) block_frames = static_cast<sf_count_t>(max_frames) + 1;
  std::vector<float> block(static_cast<size_t>(block_frames) * info.channels);
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), block_frames);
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

WavData ReadOpened(ShownFile& shown, const std::string& name, size_t max_frames) {
  SF_VIRTUAL_IO io{&ShownFile::Length, &ShownFile::Seek, &ShownFile::Read, &ShownFile::Write, &ShownFile::Tell};
  SF_INFO info{};
  // `shown` outlives the handle: ReadOpened closes it before returning.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &shown);
  return ReadOpened(file, info, name, max_frames);
}

}  // namespace

WavData ReadWavFile(const std::string& path, size_t max_frames) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (!in || ec) {
    // As libsndfile says it, for the same messages whichever way the file fails.
    SF_INFO info{};
    return ReadOpened(sf_open(path.c_str(), SFM_READ, &info), info, path, max_frames);
  }
  ShownFile shown(
      [&in](uint64_t offset, char* out, size_t count) -> size_t {
        in.clear();
        if (!in.seekg(static_cast<std::streamoff>(offset))) return 0;
        in.read(out, static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount());
      },
      size);
  return ReadOpened(shown, path, max_frames);
}

WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name) {
  ShownFile shown(
      [bytes](uint64_t offset, char* out, size_t count) -> size_t {
        if (offset >= bytes.size()) return 0;
        const size_t n = std::min<size_t>(count, bytes.size() - static_cast<size_t>(offset));
        std::memcpy(out, bytes.data() + offset, n);
        return n;
      },
      bytes.size());
  return ReadOpened(shown, name, max_frames);
}

}  // namespace vornak
