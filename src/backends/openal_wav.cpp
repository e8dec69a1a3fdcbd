#include "backends/openal_wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// What libsndfile is shown of a file, gathered as the file is read from start to end.
// libsndfile's parser of a WAV file's LIST and INFO chunks (text tags, cue labels,
// nothing the sound needs) can spin for minutes on a crafted one. So a RIFF, RIFX or
// RF64 WAVE file's chunk list is walked here, bounded by the bytes the file holds, and
// libsndfile is shown a file of the chunks that say how to read the sound ("fmt ",
// "fact", "ds64") and the sound itself ("data"), in their order, each at most once, with
// sizes that say what is there: every sample byte as it is in the file. Other files
// (AIFF and the rest) are shown whole.
class ShownFile {
 public:
  // `max_data` bounds the sound bytes kept; beyond it Take throws TooMuch. `size_hint`,
  // the file's size as last seen, only sizes the room made for the sound.
  ShownFile(uint64_t max_data, uint64_t size_hint) : m_max_data(max_data), m_size_hint(size_hint) {}
  struct TooMuch {};

  // The file's next bytes.
  void Take(std::string_view bytes) {
    m_taken += bytes.size();
    const uint64_t after = m_taken;  // the file's bytes after `bytes`
    while (!bytes.empty()) {
      m_at = after - bytes.size();
      switch (m_state) {
        case State::kHead:
          if (!Fill(bytes, 12)) return;
          StartWalk();
          break;
        case State::kPad:
          // A writer that leaves out the pad byte after an odd chunk starts the next id
          // there; a chunk id never starts with a zero byte, a pad byte is one.
          if (bytes.front() == '\0') bytes.remove_prefix(1);
          m_state = State::kChunkHeader;
          break;
        case State::kChunkHeader:
          if (!Fill(bytes, 8)) return;
          StartChunk();
          break;
        case State::kBody: {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(m_left, bytes.size()));
          if (m_keep) Keep(bytes.substr(0, n));
          bytes.remove_prefix(n);
          if ((m_left -= n) == 0) EndChunk();
          break;
        }
        case State::kWhole:
          if (m_parts[0].size() + bytes.size() > m_max_data + kMaxHeaders) throw TooMuch{};
          m_parts[0].append(bytes);
          return;
        case State::kEnd:
          return;
      }
    }
  }

  // At the end of the file: a chunk cut short is left out, sound data cut short keeps
  // what is there, and the headers' sizes are set.
  void Finish() {
    if (m_state == State::kHead) m_parts.assign(1, m_pending);  // too short for a WAVE file's head
    if (m_state == State::kBody && m_keep) {
      if (m_kept == Kind::kData)
        EndChunk();
      else if (m_kept != Kind::kDs64)
        m_parts.pop_back();
    }
    m_pending.clear();
    if (m_walked) {
      uint64_t total = 0;
      for (const std::string& part : m_parts) total += part.size();
      if (m_rf64) {
        Put(m_parts[0], 4, 0xFFFFFFFFu);
        Put64(m_parts[1], 8, total - 8);
        Put64(m_parts[1], 16, m_data_size);
      } else {
        Put(m_parts[0], 4, static_cast<uint32_t>(std::min<uint64_t>(total - 8, 0xFFFFFFFFu)));
      }
    }
    m_state = State::kEnd;
    m_offsets.clear();
    uint64_t at = 0;
    for (const std::string& part : m_parts) {
      m_offsets.push_back(at);
      at += part.size();
    }
    m_length = at;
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
    char* to = static_cast<char*>(out);
    sf_count_t done = 0;
    while (done < count && f.m_pos < static_cast<sf_count_t>(f.m_length)) {
      const uint64_t at = static_cast<uint64_t>(f.m_pos);
      const size_t part =
          static_cast<size_t>(std::upper_bound(f.m_offsets.begin(), f.m_offsets.end(), at) - f.m_offsets.begin() - 1);
      const std::string& bytes = f.m_parts[part];
      const size_t from = static_cast<size_t>(at - f.m_offsets[part]);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, bytes.size() - from));
      std::memcpy(to + done, bytes.data() + from, n);
      done += static_cast<sf_count_t>(n);
      f.m_pos += static_cast<sf_count_t>(n);
    }
    return done;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<ShownFile*>(self)->m_pos; }

 private:
  enum class State { kHead, kPad, kChunkHeader, kBody, kWhole, kEnd };
  enum class Kind { kOther, kFmt, kFact, kDs64, kData };
  // What libsndfile reads of a format chunk is a few dozen bytes; more is kept only up
  // to this, so that a chunk claiming gigabytes costs nothing.
  static constexpr uint32_t kMaxFormatBody = 4096;
  // Room for the headers of a file shown whole.
  static constexpr uint64_t kMaxHeaders = 1 << 20;
  // A data size that stands for "to the end of the file" (a stream's, or RF64's when
  // ds64 holds the size).
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

  // Gathers `want` bytes in m_pending from the front of `bytes`; true when they are there.
  bool Fill(std::string_view& bytes, size_t want) {
    const size_t n = std::min(want - m_pending.size(), bytes.size());
    m_pending.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    return m_pending.size() == want;
  }

  uint32_t Get(const std::string& from, size_t at) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint8_t>(from[at + (m_big_endian ? 3 - i : i)]);
      value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return value;
  }
  void Put(std::string& to, size_t at, uint32_t value) const {
    for (int i = 0; i < 4; ++i) to[at + (m_big_endian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
  }
  static void Put64(std::string& to, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) to[at + i] = static_cast<char>(value >> (8 * i));
  }

  void StartWalk() {
    const std::string head = std::exchange(m_pending, {});
    const std::string_view magic(head.data(), 4);
    if (head.compare(8, 4, "WAVE") != 0 || (magic != "RIFF" && magic != "RIFX" && magic != "RF64")) {
      m_parts.assign(1, head);
      m_state = State::kWhole;
      return;
    }
    m_walked = true;
    m_big_endian = magic == "RIFX";
    m_rf64 = magic == "RF64";
    m_riff_size = Get(head, 4);
    m_parts.push_back(head);
    if (m_rf64) {
      // A ds64 of the sizes shown, made here: its table (sizes of other chunks) is never
      // needed, and its sizes are set at the end.
      std::string ds64 = "ds64";
      ds64.resize(8 + 28, '\0');
      Put(ds64, 4, 28);
      m_parts.push_back(std::move(ds64));
    }
    m_state = State::kChunkHeader;
  }

  void StartChunk() {
    const std::string header = std::exchange(m_pending, {});
    if (!std::all_of(header.begin(), header.begin() + 4, [](char c) { return c >= 0x20 && c <= 0x7E; })) {
      // No chunk starts here: the list is damaged from here on, and nothing after it is read.
      m_state = State::kEnd;
      return;
    }
    const std::string_view id(header.data(), 4);
    const uint32_t size = Get(header, 4);
    m_declared = size;
    m_left = size;
    m_kept = Kind::kOther;
    if (id == "fmt ") m_kept = Kind::kFmt;
    if (id == "fact") m_kept = Kind::kFact;
    if (id == "ds64" && m_rf64) m_kept = Kind::kDs64;
    if (id == "data") m_kept = Kind::kData;
    m_keep = m_kept != Kind::kOther && !m_seen[static_cast<int>(m_kept)];
    if (m_keep) m_seen[static_cast<int>(m_kept)] = true;
    if (m_keep && m_kept == Kind::kData) {
      if (m_rf64 && m_seen[static_cast<int>(Kind::kDs64)]) m_left = m_ds64_data_size;
      if (m_rf64 && !m_seen[static_cast<int>(Kind::kDs64)] && size == kUnknownSize) m_left = UINT64_MAX;
      // Written by a recorder that never came back to set the sizes: the sound runs to
      // the end of the file.
      const uint64_t riff_size = m_rf64 ? m_ds64_riff_size : m_riff_size;
      if (size == 0 && riff_size == 8) m_left = UINT64_MAX;
      m_data_size = 0;
      m_parts.push_back(header);
      // Room for the sound at once, as far as the file holds it: grown piece by piece, it
      // would be copied over and over.
      const uint64_t there = m_size_hint > m_at ? m_size_hint - m_at : 0;
      m_parts.back().reserve(8 + static_cast<size_t>(std::min({m_left, there, m_max_data})));
    } else if (m_keep && m_kept != Kind::kDs64) {
      m_parts.push_back(header);
    }
    m_state = State::kBody;
    if (m_left == 0) EndChunk();
  }

  void Keep(std::string_view bytes) {
    switch (m_kept) {
      case Kind::kData:
        if (m_data_size + bytes.size() > m_max_data) throw TooMuch{};
        m_parts.back().append(bytes);
        m_data_size += bytes.size();
        break;
      case Kind::kDs64:
        m_ds64.append(bytes.substr(0, std::min(bytes.size(), 24 - std::min<size_t>(24, m_ds64.size()))));
        break;
      default: {
        std::string& part = m_parts.back();
        const size_t room = 8 + kMaxFormatBody - std::min<size_t>(part.size(), 8 + kMaxFormatBody);
        part.append(bytes.substr(0, std::min(room, bytes.size())));
        break;
      }
    }
  }

  void EndChunk() {
    if (m_keep) {
      if (m_kept == Kind::kData) {
        Put(m_parts.back(), 4,
            m_rf64 ? kUnknownSize : static_cast<uint32_t>(std::min<uint64_t>(m_data_size, kUnknownSize - 1)));
        if (m_data_size % 2) m_parts.back() += '\0';
      } else if (m_kept == Kind::kDs64) {
        if (m_ds64.size() == 24) {
          const auto get64 = [this](size_t at) {
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(m_ds64[at + i])) << (8 * i);
            return value;
          };
          m_ds64_riff_size = get64(0);
          m_ds64_data_size = get64(8);
          Put64(m_parts[1], 24, get64(16));  // the frame count, as the writer gave it
        }
      } else {
        std::string& part = m_parts.back();
        Put(part, 4, static_cast<uint32_t>(part.size() - 8));
        if (part.size() % 2) part += '\0';
      }
    }
    m_state = m_declared % 2 ? State::kPad : State::kChunkHeader;
  }

  uint64_t m_max_data, m_size_hint;
  uint64_t m_taken = 0, m_at = 0;  // the file's bytes taken, and where the one being looked at is
  State m_state = State::kHead;
  std::string m_pending;
  bool m_walked = false, m_big_endian = false, m_rf64 = false;
  uint32_t m_riff_size = 0;
  // The chunk being read: its declared size, the bytes of it still to come, what it is,
  // and whether it is shown.
  uint32_t m_declared = 0;
  uint64_t m_left = 0;
  Kind m_kept = Kind::kOther;
  bool m_keep = false;
  bool m_seen[5] = {};
  std::string m_ds64;
  uint64_t m_ds64_riff_size = 0, m_ds64_data_size = 0, m_data_size = 0;
  // The file shown: its parts one after the other.
  std::vector<std::string> m_parts;
  std::vector<uint64_t> m_offsets;
  uint64_t m_length = 0;
  sf_count_t m_pos = 0;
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

WavData ReadShown(ShownFile& shown, const std::string& name, size_t max_frames) {
  shown.Finish();
  SF_VIRTUAL_IO io{&ShownFile::Length, &ShownFile::Seek, &ShownFile::Read, &ShownFile::Write, &ShownFile::Tell};
  SF_INFO info{};
  // `shown` outlives the handle: ReadOpened closes it before returning.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &shown);
  return ReadOpened(file, info, name, max_frames);
}

// The most sound data a recording of `max_frames` can take: no format the bank reads
// stores a frame of one or two channels in more than 16 bytes.
uint64_t MaxDataBytes(size_t max_frames) { return (static_cast<uint64_t>(max_frames) + 1) * 16; }

[[noreturn]] void TooMuchData(const std::string& name, size_t max_frames) {
  throw Failure("Recording " + name + ": more sound data than " + std::to_string(max_frames) + " frames can hold.");
}

}  // namespace

WavData ReadWavFile(const std::string& path, size_t max_frames) {
  // A pipe or a device in a recording's place would block the open or the read for as
  // long as no one writes to it: refused at once, as nothing a recording can be (the
  // read below refuses one put there after this look too).
  std::error_code type_ec;
  const auto type = std::filesystem::status(path, type_ec).type();
  if (!type_ec && type != std::filesystem::file_type::regular)
    throw Failure(
        "Recording " + path + ": " +
        (type == std::filesystem::file_type::directory ? "a folder" : "not a regular file (a pipe or a device)") +
        ", not a recording.");
  std::error_code size_ec;
  const uintmax_t size = std::filesystem::file_size(path, size_ec);
  ShownFile shown(MaxDataBytes(max_frames), size_ec ? 0 : size);
  try {
    WithContext("Recording " + path + ": ",
                [&] { ReadFileChunks(path, [&](std::string_view bytes) { shown.Take(bytes); }); });
  } catch (const ShownFile::TooMuch&) {
    TooMuchData(path, max_frames);
  }
  return ReadShown(shown, path, max_frames);
}

WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name) {
  ShownFile shown(MaxDataBytes(max_frames), bytes.size());
  try {
    shown.Take(bytes);
  } catch (const ShownFile::TooMuch&) {
    TooMuchData(name, max_frames);
  }
  return ReadShown(shown, name, max_frames);
}

}  // namespace vornak
