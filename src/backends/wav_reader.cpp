#include "backends/wav_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/recording_check.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

namespace {

// What a walk of a file's chunks has to say: why it cannot be read, when it cannot (""
// when the walk found nothing wrong), and what was read as it says.
struct Described {
  std::string problem;
  std::vector<std::string> notes;
  // The bytes of sound there are and the chunk that holds them, when known: a few bytes
  // that make no whole frame read as no frames.
  std::optional<uint64_t> sound_bytes;
  const char* sound_chunk = "data chunk";
};

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string RunsToTheEnd(const std::string& what, uint64_t read) {
  return what + ": the " + Bytes(read) + " up to the end of the file are read as its sound.";
}

std::string CutShort(const char* chunk, uint64_t declared, uint64_t there) {
  return std::string("It is cut short: its ") + chunk + " declares " + Bytes(declared) +
         " of sound and the file ends after " + std::to_string(there) + "; those are read.";
}

bool IsChunkId(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// An AIFF or AIFC file's chunks, walked only to say what is wrong with it or what was
// read of it: libsndfile reads the file as it is (and reads its sound to the end of
// the file, whatever the sizes say).
Described DescribeAiff(std::string_view file) {
  Described d;
  const auto get32 = [&file](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(file[at + i]);
    return value;
  };
  bool comm = false, ssnd = false;
  const auto before = [&comm] {
    return comm ? std::string("before its SSND chunk (the sound)")
                : std::string("before its COMM chunk (the sample format)");
  };
  for (size_t at = 12; at < file.size();) {
    if (file.size() - at < 8) {
      if (!ssnd && d.problem.empty()) d.problem = "the file ends inside a chunk's header, " + before();
      break;
    }
    if (!IsChunkId(file.substr(at, 4))) {
      if ((!ssnd || !comm) && d.problem.empty())
        d.problem = "its chunk list is damaged at byte " + std::to_string(at) + ", where no chunk starts, " + before();
      break;
    }
    const std::string_view id = file.substr(at, 4);
    const uint32_t size = get32(at + 4);
    const size_t body = at + 8;
    const uint64_t there = std::min<uint64_t>(size, file.size() - body);
    if (id == "COMM" && !comm) {
      comm = true;
      if (size < 18)
        d.problem = "its COMM chunk (the sample format) is " + Bytes(size) + " long, too short to hold one (18)";
      else if (there < 18)
        d.problem = "the file ends inside its COMM chunk (the sample format), after " + std::to_string(there) +
                    " of its " + Bytes(size);
    } else if (id == "SSND" && !ssnd) {
      ssnd = true;
      d.sound_chunk = "SSND chunk";
      if (there >= 8) {
        // After the header's offset to the first sample.
        const uint64_t bytes = (size == 0 || size == 0xFFFFFFFFu ? file.size() - body : there) - 8;
        d.sound_bytes = bytes - std::min<uint64_t>(bytes, get32(body));
      }
      if (there < 8) {
        if (d.problem.empty()) d.problem = "the file ends inside its SSND chunk's header, before any sound";
      } else if (size == 0 || size == 0xFFFFFFFFu) {
        d.notes.push_back(RunsToTheEnd(
            size == 0 ? "Its SSND size is 0, as a writer leaves it that never came back to fill in its sizes"
                      : "Its SSND size is 0xFFFFFFFF, a stream's unknown size",
            file.size() - body - 8));
      } else if (size > file.size() - body) {
        d.notes.push_back(CutShort("SSND chunk", size - 8, file.size() - body - 8));
      }
    }
    if (size >= file.size() - body) break;
    at = body + size + (size & 1);
  }
  if (d.problem.empty() && !comm) d.problem = "it has no COMM chunk (the sample format)";
  if (d.problem.empty() && !ssnd) d.problem = "it has no SSND chunk (the sound)";
  return d;
}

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
          m_at = after - bytes.size();  // where the chunk's body starts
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
    if (m_state == State::kChunkHeader && !m_pending.empty()) m_header_cut = true;
    if (m_state == State::kBody) m_cut_in = m_id;
    if (m_state == State::kBody && m_keep) {
      if (m_kept == Kind::kData) {
        m_data_cut = m_left != UINT64_MAX;
        if (m_data_unset && WholeChunks(std::string_view(m_parts.back()).substr(8))) {
          // An empty data chunk after all, with other chunks after it.
          m_parts.back().resize(8);
          m_data_size = 0;
          m_data_unset = m_data_cut = false;
        }
        EndChunk();
      } else if (m_kept != Kind::kDs64) {
        m_parts.pop_back();
        if (m_kept == Kind::kFmt) m_fmt_cut = true;
      }
    }
    m_pending.clear();
    if (m_walked && m_data_part > 0 && m_data_part + 1 < m_parts.size()) {
      // The sound last, after every format chunk, wherever the writer put them.
      std::string data = std::move(m_parts[m_data_part]);
      m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(m_data_part));
      m_parts.push_back(std::move(data));
    }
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

  // After Finish: what is wrong with the file and what was read as it says.
  Described Describe() const {
    if (!m_walked) {
      const std::string& file = m_parts.empty() ? m_pending : m_parts[0];
      if (file.size() >= 12 && file.compare(0, 4, "FORM") == 0 &&
          (file.compare(8, 4, "AIFF") == 0 || file.compare(8, 4, "AIFC") == 0))
        return DescribeAiff(file);
      if (file.empty()) return {"the file is empty", {}, {}};
      // The start of a container's magic, and no more.
      const std::string_view head(file.data(), std::min<size_t>(file.size(), 4));
      const auto starts = [&head](std::string_view magic) { return magic.starts_with(head); };
      if (file.size() < 12 && (starts("RIFF") || starts("RIFX") || starts("RF64") || starts("FORM")))
        return {"the file ends after " + Bytes(file.size()) + ", inside its header", {}, {}};
      return {};
    }
    Described d;
    const auto missing = [this](const char* chunk) {
      if (m_damaged_at)
        return "its chunk list is damaged at byte " + std::to_string(*m_damaged_at) +
               ", where no chunk starts, before any " + chunk;
      if (m_header_cut) return std::string("the file ends inside a chunk's header, before any ") + chunk;
      if (!m_cut_in.empty()) return "the file ends inside its " + m_cut_in + " chunk, before any " + chunk;
      return std::string("it has no ") + chunk;
    };
    if (m_fmt_cut)
      d.problem = "the file ends inside its fmt chunk (the sample format), which declares " + Bytes(m_fmt_declared);
    else if (!m_seen[static_cast<int>(Kind::kFmt)])
      d.problem = missing("fmt chunk (the sample format)");
    else if (!m_seen[static_cast<int>(Kind::kData)])
      d.problem = missing("data chunk (the sound)");
    else if (m_data_size == 0)
      d.problem = m_data_cut ? "no frames: the file ends where the " + Bytes(m_data_declared) +
                                   " its data chunk declares should start"
                             : std::string("no frames: its data chunk is empty");
    if (m_data_size > 0) {
      if (m_data_unset)
        d.notes.push_back(RunsToTheEnd(
            std::string("Its data size is 0, as a writer leaves it that never came back to fill in its sizes") +
                (m_riff_unset ? " (its RIFF size too)" : ""),
            m_data_size));
      else if (m_data_streamed)
        d.notes.push_back(RunsToTheEnd("Its data size is 0xFFFFFFFF, a stream's unknown size", m_data_size));
      else if (m_data_cut)
        d.notes.push_back(CutShort("data chunk", m_data_declared, m_data_size));
    }
    if (m_fmt_after_data)
      d.notes.push_back("Its fmt chunk comes after its data chunk: it is read as though it came first.");
    if (m_seen[static_cast<int>(Kind::kData)]) d.sound_bytes = m_data_size;
    return d;
  }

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

  // True when `bytes` are chunks, each a header and its whole body, up to their end.
  bool WholeChunks(std::string_view bytes) const {
    size_t at = 0;
    while (at < bytes.size()) {
      if (bytes.size() - at < 8 || !IsChunkId(bytes.substr(at, 4))) return false;
      const uint32_t size = Get(std::string(bytes.substr(at + 4, 4)), 0);
      if (size > bytes.size() - at - 8) return false;
      at += 8 + size;
      if (size % 2 && at < bytes.size() && bytes[at] == '\0') ++at;
    }
    return true;
  }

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
    if (!IsChunkId(std::string_view(header.data(), 4))) {
      // No chunk starts here: the list is damaged from here on, and nothing after it is read.
      m_damaged_at = m_at - 8;
      m_state = State::kEnd;
      return;
    }
    const std::string_view id(header.data(), 4);
    m_id.assign(id);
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
    if (m_keep && m_kept == Kind::kFmt) {
      m_fmt_declared = size;
      m_fmt_after_data = m_seen[static_cast<int>(Kind::kData)];
    }
    if (m_keep && m_kept == Kind::kData) {
      const bool sized_by_ds64 = m_rf64 && m_seen[static_cast<int>(Kind::kDs64)];
      m_data_declared = sized_by_ds64 ? m_ds64_data_size : size;
      m_left = m_data_declared;
      const uint64_t riff_size = m_rf64 ? m_ds64_riff_size : m_riff_size;
      if (!sized_by_ds64 && size == kUnknownSize) {
        // A stream's: its length was not known when the header was written.
        m_data_streamed = true;
        m_left = UINT64_MAX;
      } else if (m_data_declared == 0) {
        // Written by a recorder that never came back to set the sizes: the sound runs
        // to the end of the file (unless what follows is whole chunks, seen at the end).
        m_data_unset = true;
        m_riff_unset = riff_size + 8 < m_at;  // not even as far as this chunk
        m_left = UINT64_MAX;
      }
      m_data_size = 0;
      m_data_part = m_parts.size();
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
  // What the walk found, to say what is wrong or what was read as it says.
  size_t m_data_part = 0;  // the data chunk's index in m_parts; 0 when there is none
  uint64_t m_data_declared = 0;
  uint32_t m_fmt_declared = 0;
  bool m_data_unset = false, m_riff_unset = false, m_data_streamed = false, m_data_cut = false;
  bool m_fmt_cut = false, m_fmt_after_data = false, m_header_cut = false;
  std::optional<uint64_t> m_damaged_at;  // where a chunk should start and none does
  std::string m_id, m_cut_in;            // the id of the chunk being read; of the one the file ends inside
  // The file shown: its parts one after the other.
  std::vector<std::string> m_parts;
  std::vector<uint64_t> m_offsets;
  uint64_t m_length = 0;
  sf_count_t m_pos = 0;
};

WavData ReadOpened(SNDFILE* opened, const SF_INFO& info, const std::string& name, size_t max_frames,
                   const Described& described, WavSamples kept) {
  const auto fail = [&](const std::string& why) { throw Failure("Recording " + name + ": " + why); };
  SndFile file(opened);
  // What the walk found wrong says more than libsndfile's text ("Unspecified internal
  // error" for a file cut inside a chunk).
  if (!file) fail(described.problem.empty() ? std::string(sf_strerror(nullptr)) : described.problem + ".");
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
  size_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), block_frames);
    if (got <= 0) break;
    if (frames + static_cast<size_t>(got) > max_frames) fail("longer than " + std::to_string(max_frames) + " frames.");
    frames += static_cast<size_t>(got);
    if (kept != WavSamples::kNone) wav.samples.insert(wav.samples.end(), block.begin(), block.begin() + got * info.channels);
  }
  if (frames == 0) {
    if (described.problem.starts_with("no frames")) fail(described.problem + ".");
    if (!described.problem.empty()) fail("no frames: " + described.problem + ".");
    if (described.sound_bytes)
      fail(std::string("no frames: its ") + described.sound_chunk + " holds " + Bytes(*described.sound_bytes) +
           " of sound, not one whole frame.");
    fail("no frames.");
  }
  if (kept == WavSamples::kPlayable) SilenceDamagedSamples(wav.samples);
  wav.notes = described.notes;
  return wav;
}

WavData ReadShown(ShownFile& shown, const std::string& name, size_t max_frames, WavSamples kept) {
  shown.Finish();
  SF_VIRTUAL_IO io{&ShownFile::Length, &ShownFile::Seek, &ShownFile::Read, &ShownFile::Write, &ShownFile::Tell};
  SF_INFO info{};
  // `shown` outlives the handle: ReadOpened closes it before returning.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &shown);
  return ReadOpened(file, info, name, max_frames, shown.Describe(), kept);
}

// The most sound data a recording of `max_frames` can take: no format the bank reads
// stores a frame of one or two channels in more than 16 bytes.
uint64_t MaxDataBytes(size_t max_frames) { return (static_cast<uint64_t>(max_frames) + 1) * 16; }

[[noreturn]] void TooMuchData(const std::string& name, size_t max_frames) {
  throw Failure("Recording " + name + ": more sound data than " + std::to_string(max_frames) + " frames can hold.");
}

}  // namespace

WavData ReadWavFile(const std::string& path, size_t max_frames, WavSamples kept) {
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
  return ReadShown(shown, path, max_frames, kept);
}

WavData ReadWavBytes(std::string_view bytes, size_t max_frames, const std::string& name, WavSamples kept) {
  ShownFile shown(MaxDataBytes(max_frames), bytes.size());
  try {
    shown.Take(bytes);
  } catch (const ShownFile::TooMuch&) {
    TooMuchData(name, max_frames);
  }
  return ReadShown(shown, name, max_frames, kept);
}

WavData ReadWavPieces(const std::function<void(const std::function<void(std::string_view)>&)>& feed,
                      uint64_t size_hint, size_t max_frames, const std::string& name, WavSamples kept) {
  ShownFile shown(MaxDataBytes(max_frames), size_hint);
  try {
    feed([&](std::string_view bytes) { shown.Take(bytes); });
  } catch (const ShownFile::TooMuch&) {
    TooMuchData(name, max_frames);
  }
  return ReadShown(shown, name, max_frames, kept);
}

}  // namespace vornak
