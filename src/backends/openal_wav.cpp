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
#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace vornak {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// The bytes libsndfile is shown of a file. libsndfile's parser of a WAV file's LIST and
// INFO chunks (text tags, cue labels, nothing the sound needs) can spin for minutes on a
// crafted one, and it finds them by its own walk of the chunks, which a crafted file can
// lead anywhere. So in a RIFF, RIFX or RF64 WAVE file every "LIST" and "INFO" is shown
// with its first letter one step off ("MIST", "HNFO"): a name libsndfile does not know,
// whose chunk it skips by its size. Should four sample bytes spell one of them, a single
// byte of the sound is shown one step off, far below hearing. Other files are shown as
// they are.
class ShownFile {
 public:
  using ReadAt = std::function<size_t(uint64_t offset, char* out, size_t count)>;

  ShownFile(ReadAt read, uint64_t size) : m_read(std::move(read)), m_length(size) {
    char head[12];
    m_wave =
        m_read(0, head, sizeof head) == sizeof head && std::memcmp(head + 8, "WAVE", 4) == 0 &&
        (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 || std::memcmp(head, "RF64", 4) == 0);
  }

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
    const size_t got =
        f.m_wave ? f.ReadShown(at, static_cast<char*>(out), wanted) : f.m_read(at, static_cast<char*>(out), wanted);
    f.m_pos += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<ShownFile*>(self)->m_pos; }

 private:
  // The read with three bytes more, so that a name that starts in it and ends after it
  // is seen too; only a name's first letter changes.
  size_t ReadShown(uint64_t at, char* out, size_t wanted) {
    m_buffer.resize(wanted + 3);
    const size_t got = m_read(at, m_buffer.data(), m_buffer.size());
    const std::string_view bytes(m_buffer.data(), got);
    for (const auto& [name, shown_as] : {std::pair{"LIST", 'M'}, std::pair{"INFO", 'H'}})
      for (size_t i = bytes.find(name); i != std::string_view::npos && i < wanted; i = bytes.find(name, i + 1))
        m_buffer[i] = shown_as;
    const size_t shown = std::min(got, wanted);
    std::memcpy(out, m_buffer.data(), shown);
    return shown;
  }

  ReadAt m_read;
  uint64_t m_length;
  bool m_wave = false;
  sf_count_t m_pos = 0;
  std::vector<char> m_buffer;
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
  // A pipe or a device in a recording's place would block the open or the read for as
  // long as no one writes to it: refused at once, as nothing a recording can be.
  std::error_code type_ec;
  const auto type = std::filesystem::status(path, type_ec).type();
  if (!type_ec && type != std::filesystem::file_type::regular)
    throw Failure(
        "Recording " + path + ": " +
        (type == std::filesystem::file_type::directory ? "a folder" : "not a regular file (a pipe or a device)") +
        ", not a recording.");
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
