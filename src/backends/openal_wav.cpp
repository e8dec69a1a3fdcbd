#include "backends/openal_wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/failure.h"

namespace vornak {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// libsndfile's virtual I/O over bytes in memory, read only.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t pos = 0;

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& f = *static_cast<MemoryFile*>(self);
    const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = f.pos + offset;
    if (whence == SEEK_END) target = size + offset;
    if (target < 0) return -1;
    f.pos = target;  // past the end is allowed, as for a file; reads there give nothing
    return f.pos;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto& f = *static_cast<MemoryFile*>(self);
    const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
    if (count <= 0 || f.pos >= size) return 0;
    const sf_count_t n = std::min(count, size - f.pos);
    std::memcpy(out, f.bytes.data() + f.pos, static_cast<size_t>(n));
    f.pos += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->pos; }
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

}  // namespace

WavData ReadWavFile(const std::string& path, size_t max_frames) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  return ReadOpened(file, info, path, max_frames);
}

WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name) {
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  MemoryFile memory{bytes};
  SF_INFO info{};
  // `memory` outlives the handle: ReadOpened closes it before returning.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  return ReadOpened(file, info, name, max_frames);
}

}  // namespace vornak
