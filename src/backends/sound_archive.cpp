#include "backends/sound_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "backends/wav_reader.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/name_locale.h"
#include "platform/printable.h"
#include "platform/sha256.h"

namespace vornak {
namespace {

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// libarchive may hold no error text, and building a string from null is undefined, hence the
// fallback.
std::string Why(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "libarchive gives no reason";
}

std::string Named(const std::string& name) { return Quoted(Printable(name)); }

// ---- names ---------------------------------------------------------------------------

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += more + 1;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The zip format's code page for names without its UTF-8 flag: IBM PC code page 437,
// its upper half.
constexpr std::array<uint16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b < 0x80 ? b : kCp437[b - 0x80]);
  }
  return out;
}

// A name as the archive stores it, as UTF-8: UTF-8 as it is (names marked UTF-8, and those
// that Linux and macOS tools write unmarked), anything else in the format's code page 437,
// as Windows tools write it.
std::string DecodedName(const std::string& stored) { return IsUtf8(stored) ? stored : Cp437ToUtf8(stored); }

// ---- where an archive's bytes come from ------------------------------------------------

class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to `length` bytes at `offset`; fewer only at the end. Throws Failure.
  virtual size_t ReadAt(uint64_t offset, char* buffer, size_t length) = 0;
  std::string Bytes(uint64_t offset, size_t length) {
    if (offset >= Size()) return {};
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(length, Size() - offset)), '\0');
    bytes.resize(ReadAt(offset, bytes.data(), bytes.size()));
    return bytes;
  }
};

class MemorySource : public ArchiveSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
  uint64_t Size() const override { return m_bytes.size(); }
  size_t ReadAt(uint64_t offset, char* buffer, size_t length) override {
    if (offset >= m_bytes.size()) return 0;
    const size_t n = std::min<size_t>(length, m_bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    return n;
  }

 private:
  std::string_view m_bytes;
};

class FileSource : public ArchiveSource {
 public:
  explicit FileSource(const std::string& path) : m_file(path) {}
  uint64_t Size() const override { return m_file.Size(); }
  size_t ReadAt(uint64_t offset, char* buffer, size_t length) override { return m_file.ReadAt(offset, buffer, length); }

 private:
  FileReader m_file;
};

// libarchive reading from a source through its callbacks: the file is never read whole,
// and the zip reader seeks to the table of contents as it does in a file. A failure of
// the source becomes libarchive's error, with its reason.
class ArchiveReader {
 public:
  explicit ArchiveReader(ArchiveSource& source) : m_source(source), m_archive(archive_read_new()) {}
  struct archive* Get() const { return m_archive.get(); }
  // ARCHIVE_OK or libarchive's status.
  int Open() {
    struct archive* a = m_archive.get();
    if (!a) return ARCHIVE_FATAL;
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_set_read_callback(a, Read);
    archive_read_set_seek_callback(a, Seek);
    archive_read_set_skip_callback(a, Skip);
    archive_read_set_callback_data(a, this);
    return archive_read_open1(a);
  }

 private:
  static la_ssize_t Read(struct archive* a, void* self_, const void** out) {
    auto* self = static_cast<ArchiveReader*>(self_);
    try {
      const size_t n = self->m_source.ReadAt(self->m_position, self->m_buffer.data(), self->m_buffer.size());
      self->m_position += n;
      *out = self->m_buffer.data();
      return static_cast<la_ssize_t>(n);
    } catch (const Failure& failure) {
      archive_set_error(a, EIO, "%s", failure.what());
      return -1;
    }
  }
  static la_int64_t Seek(struct archive*, void* self_, la_int64_t offset, int whence) {
    auto* self = static_cast<ArchiveReader*>(self_);
    const auto size = static_cast<la_int64_t>(self->m_source.Size());
    la_int64_t to = whence == SEEK_SET ? offset
                    : whence == SEEK_CUR ? static_cast<la_int64_t>(self->m_position) + offset
                                         : size + offset;
    if (to < 0) return ARCHIVE_FATAL;
    self->m_position = static_cast<uint64_t>(std::min(to, size));
    return static_cast<la_int64_t>(self->m_position);
  }
  static la_int64_t Skip(struct archive*, void* self_, la_int64_t request) {
    auto* self = static_cast<ArchiveReader*>(self_);
    const uint64_t left = self->m_source.Size() - std::min(self->m_position, self->m_source.Size());
    const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
    self->m_position += step;
    return static_cast<la_int64_t>(step);
  }

  ArchiveSource& m_source;
  std::unique_ptr<struct archive, ReaderDeleter> m_archive;
  uint64_t m_position = 0;
  std::array<char, 64 * 1024> m_buffer{};
};

// ---- the zip's own table of contents ---------------------------------------------------

// What the central directory says of an entry that libarchive does not pass on: the name's
// every byte (libarchive cuts it at a NUL), a Unix mode's file type (libarchive reads a
// named pipe as a file), and whether its local header agrees.
struct ZipFacts {
  EntryKind kind = EntryKind::File;
  bool kind_known = false;
};

uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
uint64_t U64(std::string_view b, size_t at) { return U32(b, at) | static_cast<uint64_t>(U32(b, at + 4)) << 32; }

class ZipScan {
 public:
  ZipScan(ArchiveSource& source, const std::string& archive) : m_source(source), m_archive(archive) {}

  // The facts by stored name; nullopt for bytes that are no zip (a 7z, or nothing).
  std::optional<std::map<std::string, ZipFacts>> Run() {
    const uint64_t size = m_source.Size();
    const bool starts_as_zip = m_source.Bytes(0, 4) == std::string_view("PK\3\4", 4);
    const uint64_t tail_start = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    const std::string tail = m_source.Bytes(tail_start, static_cast<size_t>(size - tail_start));
    const size_t end_in_tail = FindEndRecord(tail);
    if (end_in_tail == std::string::npos) {
      if (starts_as_zip)
        Damaged("its end record, the table of contents at its end, is missing or cut short (an incomplete download "
                "or copy?)");
      return std::nullopt;
    }
    const uint64_t end = tail_start + end_in_tail;
    uint64_t count = U16(tail, end_in_tail + 10), cd_size = U32(tail, end_in_tail + 12),
             cd_offset = U32(tail, end_in_tail + 16);
    uint64_t cd_end = end;
    if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
      // The zip64 end record, through its locator just before the end record.
      const std::string locator = end >= 20 ? m_source.Bytes(end - 20, 20) : std::string();
      if (locator.size() < 20 || locator.compare(0, 4, "PK\6\7") != 0) Damaged("its zip64 end record is missing");
      const uint64_t at = U64(locator, 8);
      const std::string record = m_source.Bytes(at, 56);
      if (at >= end || record.size() < 56 || record.compare(0, 4, "PK\6\6") != 0)
        Damaged("its zip64 end record is damaged");
      count = U64(record, 32), cd_size = U64(record, 40), cd_offset = U64(record, 48);
      cd_end = at;
    }
    if (cd_size > cd_end) Damaged("its table of contents is larger than the archive");
    // Far beyond what the entries a sound set may hold could need.
    if (cd_size > kSoundSetMaxEntryBytes) Damaged("its table of contents is larger than any sound set's");
    const uint64_t cd_start = cd_end - cd_size;
    // Bytes before the first entry (a self-extracting archive) shift every offset.
    if (cd_offset > cd_start) Damaged("its table of contents lies beyond its end");
    const uint64_t shift = cd_start - cd_offset;
    const std::string cd = m_source.Bytes(cd_start, static_cast<size_t>(cd_size));
    std::map<std::string, ZipFacts> facts;
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
      if (at + 46 > cd.size() || cd.compare(at, 4, "PK\1\2") != 0)
        Damaged("its table of contents is damaged at entry " + std::to_string(i + 1));
      const uint32_t made_by = U16(cd, at + 4), flags = U16(cd, at + 8);
      const uint32_t crc = U32(cd, at + 16), csize = U32(cd, at + 20), usize = U32(cd, at + 24);
      const size_t name_size = U16(cd, at + 28), extra = U16(cd, at + 30), comment = U16(cd, at + 32);
      const uint32_t external = U32(cd, at + 38);
      const uint64_t local = U32(cd, at + 42);
      if (at + 46 + name_size + extra + comment > cd.size())
        Damaged("its table of contents is damaged at entry " + std::to_string(i + 1));
      const std::string stored = cd.substr(at + 46, name_size);
      at += 46 + name_size + extra + comment;
      const std::string name = DecodedName(stored);
      if (const size_t nul = stored.find('\0'); nul != std::string::npos)
        throw SoundSetRefused("The archive's entry " + Named(name) + " has a NUL byte in its name, which a reader "
                              "would cut short to " + Named(DecodedName(stored.substr(0, nul))) + ": the archive " +
                              Quoted(m_archive) + " is damaged.");
      if ((flags & 0x0800) && !IsUtf8(stored))
        throw SoundSetRefused("The archive's entry " + Named(stored) + " is marked as named in UTF-8, and its name "
                              "is not UTF-8: the archive " + Quoted(m_archive) + " is damaged.");
      ZipFacts& fact = facts[stored];
      const uint32_t host = made_by >> 8;
      // Unix, and macOS's own number: the upper half is a Unix mode.
      if ((host == 3 || host == 19) && (external >> 16) != 0) {
        fact.kind_known = true;
        switch ((external >> 16) & 0170000) {
          case 0100000:
            fact.kind = EntryKind::File;
            break;
          case 0040000:
            fact.kind = EntryKind::Folder;
            break;
          case 0120000:
            fact.kind = EntryKind::Link;
            break;
          case 0020000:
          case 0060000:
            fact.kind = EntryKind::Device;
            break;
          case 0010000:
            fact.kind = EntryKind::Pipe;
            break;
          case 0:
            fact.kind_known = false;
            break;
          default:
            fact.kind = EntryKind::Other;
        }
      }
      CheckLocalHeader(name, stored, local + shift, flags, crc, csize, usize);
    }
    return facts;
  }

 private:
  // The end record in `tail`: its signature, and its comment reaching exactly the end.
  static size_t FindEndRecord(const std::string& tail) {
    if (tail.size() < 22) return std::string::npos;
    for (size_t at = tail.size() - 22 + 1; at-- > 0;)
      if (tail.compare(at, 4, "PK\5\6") == 0 && at + 22 + U16(tail, at + 20) == tail.size()) return at;
    return std::string::npos;
  }

  void CheckLocalHeader(const std::string& name, const std::string& stored, uint64_t at, uint32_t flags,
                        uint32_t crc, uint32_t csize, uint32_t usize) {
    const std::string entry = "its entry " + Named(name);
    const std::string header = m_source.Bytes(at, 30);
    if (header.size() < 30 || header.compare(0, 4, "PK\3\4") != 0)
      Damaged(entry + " is not where its table of contents says");
    const size_t name_size = U16(header, 26);
    if (m_source.Bytes(at + 30, name_size) != stored)
      Damaged(entry + " has another name in its own header than in the table of contents");
    if (U16(header, 6) & 1 || flags & 1) return;  // encrypted: refused as such
    if (U16(header, 6) & 8) return;              // sizes after the data
    const auto differs = [&](const char* what, uint64_t local, uint64_t central) {
      if (local != central && local != 0xFFFFFFFF && central != 0xFFFFFFFF)
        Damaged(entry + " has " + what + " of " + std::to_string(central) + " in the table of contents and " +
                std::to_string(local) + " in its own header");
    };
    differs("a size", U32(header, 22), usize);
    differs("a packed size", U32(header, 18), csize);
    if (U32(header, 14) != crc) Damaged(entry + " has one checksum (CRC) in its header and another in the "
                                        "table of contents");
  }

  [[noreturn]] void Damaged(const std::string& what) const {
    throw SoundSetRefused("The archive " + Quoted(m_archive) + " is damaged: " + what + ".");
  }

  ArchiveSource& m_source;
  std::string m_archive;
};

// ---- methods the reader lacks ----------------------------------------------------------

std::string ZipMethodName(unsigned long method) {
  static const std::map<unsigned long, const char*> kNames = {
      {1, "Shrink"},      {6, "Implode"}, {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {12, "BZip2"},
      {14, "LZMA"},       {18, "IBM TERSE"}, {19, "IBM LZ77"}, {93, "Zstandard"}, {95, "XZ"},
      {96, "JPEG"},       {97, "WavPack"}, {98, "PPMd"},     {99, "AES encryption"}};
  const auto it = kNames.find(method);
  return it != kNames.end() ? it->second : "method " + std::to_string(method);
}

std::string SevenZipCodecName(unsigned long codec) {
  static const std::map<unsigned long, const char*> kNames = {
      {0x21, "LZMA2"},          {0x030101, "LZMA"},     {0x03, "Delta"},        {0x040108, "Deflate"},
      {0x040109, "Deflate64"},  {0x040202, "BZip2"},    {0x030401, "PPMd"},     {0x03030103, "BCJ (x86)"},
      {0x0303011B, "BCJ2"},     {0x03030205, "PPC"},    {0x03030401, "IA64"},   {0x03030501, "ARM"},
      {0x03030701, "ARM Thumb"}, {0x03030805, "SPARC"}, {0x06F10701, "AES encryption"}, {0x0A, "ARM64"},
      {0x04F71101, "Zstandard"}};
  const auto it = kNames.find(codec);
  if (it != kNames.end()) return it->second;
  char hex[32];
  std::snprintf(hex, sizeof hex, "codec %lx", codec);
  return hex;
}

// The method libarchive names in `why` when it lacks it ("" when `why` is about damage):
// the zip reader's "Unsupported ZIP compression method (9: ...)", the 7z reader's
// "Unknown codec ID: 40109" and "Unsupported filter 3 for 40202".
std::string UnsupportedMethod(const std::string& why) {
  unsigned long a = 0, b = 0;
  if (std::sscanf(why.c_str(), "Unsupported ZIP compression method (%lu", &a) == 1) return ZipMethodName(a);
  if (std::sscanf(why.c_str(), "Unknown codec ID: %lx", &a) == 1) return SevenZipCodecName(a);
  if (std::sscanf(why.c_str(), "Unsupported filter %lx for %lx", &a, &b) == 2)
    return SevenZipCodecName(b) + " after a " + SevenZipCodecName(a) + " filter";
  return "";
}

[[noreturn]] void RefuseMethod(const std::string& archive, const std::string& entry, const std::string& method) {
  throw SoundSetRefused("The archive's entry " + Named(entry) + " is packed with " + method +
                        ", which Vornak's archive reader does not support (the archive " + Quoted(archive) +
                        " is not damaged). Re-pack the files as a zip, stored or Deflate (zip -r set.zip FOLDER), or "
                        "as a 7z with LZMA2 (7z a -m0=LZMA2 set.7z FOLDER), and import that.");
}

EntryKind KindOf(struct archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return EntryKind::Link;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return EntryKind::File;
    case AE_IFDIR:
      return EntryKind::Folder;
    case AE_IFLNK:
      return EntryKind::Link;
    case AE_IFCHR:
    case AE_IFBLK:
      return EntryKind::Device;
    case AE_IFIFO:
      return EntryKind::Pipe;
    default:
      return EntryKind::Other;
  }
}

// ---- the writer --------------------------------------------------------------------------

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

uint32_t Crc(uint32_t crc, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece));
    bytes.remove_prefix(piece);
  }
  return crc;
}

}  // namespace

ArchiveWritten WriteSoundArchive(const std::vector<SoundSetFile>& files, const ArchiveSink& sink) {
  // The zip is written here rather than by libarchive, whose stored entries carry their
  // sizes and checksum only after the data (a data descriptor), which streaming readers
  // refuse: each file's checksum is taken first, so its header holds everything.
  Sha256 digest;
  uint64_t offset = 0;
  const auto emit = [&](std::string_view bytes) {
    digest.Update(bytes);
    sink(bytes);
    offset += bytes.size();
  };
  std::string directory;
  for (const SoundSetFile& file : files) {
    if (file.name.empty() || file.name.find('\0') != std::string::npos || file.name.size() > 0xFFFF)
      throw Failure("the archive cannot be made: " + Named(file.name) + " is no name for a file in it");
    // The checksum and size first: from the bytes held, or a first pass over the file.
    uint32_t crc = Crc(0, {});
    uint64_t size = 0;
    std::string sha;
    if (file.path.empty()) {
      crc = Crc(crc, file.bytes);
      size = file.bytes.size();
    } else {
      Sha256 file_digest;
      ReadFileChunks(file.path, [&](std::string_view piece) {
        crc = Crc(crc, piece);
        size += piece.size();
        file_digest.Update(piece);
      });
      sha = file_digest.FinishHex();
    }
    const auto changed = [&] {
      return Failure("the archive cannot be made: " + Quoted(file.path) +
                     " changed while it was being exported; export again");
    };
    if (!file.path.empty() && ((file.size && size != file.size) || (!file.sha256.empty() && sha != file.sha256)))
      throw changed();
    if (size > 0xFFFFFFFEull || offset > 0xFFFFFFFEull)
      throw Failure("the archive cannot be made: " + Named(file.name) + " is beyond a plain zip's 4 GB");
    // Marked UTF-8 where a name is not plain ASCII, so that readers do not take it for the
    // format's old code page.
    const uint32_t flags = IsAscii(file.name) ? 0 : 0x0800;
    constexpr uint32_t kDosDate = (1 << 5) | 1;  // 1980-01-01, 00:00
    std::string header;
    Put32(header, 0x04034b50);
    Put16(header, 10);  // version needed: stored entries
    Put16(header, flags);
    Put16(header, 0);  // stored
    Put16(header, 0);
    Put16(header, kDosDate);
    Put32(header, crc);
    Put32(header, static_cast<uint32_t>(size));
    Put32(header, static_cast<uint32_t>(size));
    Put16(header, static_cast<uint32_t>(file.name.size()));
    Put16(header, 0);
    header += file.name;

    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | 20);  // made on Unix, so the mode below is read
    Put16(directory, 10);
    Put16(directory, flags);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, kDosDate);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(size));
    Put32(directory, static_cast<uint32_t>(size));
    Put16(directory, static_cast<uint32_t>(file.name.size()));
    Put16(directory, 0);  // no extra field: no time, owner or anything else that varies
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0100644u << 16);
    Put32(directory, static_cast<uint32_t>(offset));
    directory += file.name;

    emit(header);
    if (file.path.empty()) {
      emit(file.bytes);
    } else {
      uint32_t again = Crc(0, {});
      uint64_t written = 0;
      ReadFileChunks(file.path, [&](std::string_view piece) {
        again = Crc(again, piece);
        written += piece.size();
        if (written > size) throw changed();
        emit(piece);
      });
      if (again != crc || written != size) throw changed();
    }
  }
  if (files.size() > 0xFFFF || offset > 0xFFFFFFFEull)
    throw Failure("the archive cannot be made: it would be beyond a plain zip's limits");
  const uint64_t directory_offset = offset;
  emit(directory);
  std::string end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(files.size()));
  Put16(end, static_cast<uint32_t>(files.size()));
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, static_cast<uint32_t>(directory_offset));
  Put16(end, 0);
  emit(end);
  return {offset, digest.FinishHex()};
}

std::string WriteSoundArchive(const std::vector<SoundSetFile>& files) {
  std::string out;
  WriteSoundArchive(files, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

namespace {

// A fresh source over the same archive, for reading an entry again.
using SourceMaker = std::function<std::unique_ptr<ArchiveSource>()>;

// The entry at `index` read again from a fresh source and handed to `take` piece by
// piece, then checked against what the first read found: the archive is the user's file,
// which may change meanwhile.
void StreamEntryAgain(const SourceMaker& again, size_t index, uint64_t size, const std::string& sha256,
                      const std::string& name, const std::string& entry_name, const ByteTaker& take) {
  const Utf8NamesOnThisThread utf8_names;
  const std::string changed = "The archive " + Quoted(name) + " changed while it was imported (its entry " +
                              Named(entry_name) + " is not what was checked); import it again.";
  const std::unique_ptr<ArchiveSource> source = again();
  ArchiveReader reader(*source);
  if (reader.Open() != ARCHIVE_OK) throw Failure(changed);
  struct archive_entry* entry = nullptr;
  for (size_t i = 0;; ++i) {
    if (archive_read_next_header(reader.Get(), &entry) != ARCHIVE_OK) throw Failure(changed);
    if (i == index) break;
  }
  Sha256 digest;
  uint64_t done = 0;
  char buffer[64 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || done + static_cast<uint64_t>(got) > size) throw Failure(changed);
    const std::string_view piece(buffer, static_cast<size_t>(got));
    digest.Update(piece);
    done += piece.size();
    take(piece);
  }
  if (done != size || digest.FinishHex() != sha256) throw Failure(changed);
}

// Every entry of the archive in `source`. Each file's bytes are read once, through the
// limits; `again` empty: kept in memory; otherwise read again from a fresh source when
// asked for, so no more than one entry is ever held.
std::vector<SoundSetEntry> ReadEntries(ArchiveSource& source, const std::string& name, const SourceMaker& again) {
  // Entry names come out of libarchive in the current locale's characters: UTF-8 here,
  // whatever LANG says, so that the command line and the window program read the same.
  const Utf8NamesOnThisThread utf8_names;
  const auto refuse = [&](const std::string& what) {
    throw SoundSetRefused(Sentence("The archive " + Quoted(name) + " cannot be read: " + what));
  };
  const std::optional<std::map<std::string, ZipFacts>> zip = ZipScan(source, name).Run();

  ArchiveReader reader(source);
  if (!reader.Get()) refuse("there is not enough memory");
  if (reader.Open() != ARCHIVE_OK) refuse("it is no zip or 7z archive (" + Why(reader.Get()) + ")");
  const uint64_t archive_size = source.Size();

  std::vector<SoundSetEntry> entries;
  uint64_t total = 0;
  struct archive_entry* entry = nullptr;
  for (size_t index = 0;; ++index) {
    const int status = archive_read_next_header(reader.Get(), &entry);
    if (status == ARCHIVE_EOF) break;
    const char* utf8 = status >= ARCHIVE_WARN && entry ? archive_entry_pathname_utf8(entry) : nullptr;
    if (!utf8 && status >= ARCHIVE_WARN && entry) utf8 = archive_entry_pathname(entry);
    // A warning is a reader finding the archive at odds with itself: sizes that disagree,
    // a name it cannot convert. Nothing of such an archive is taken.
    if (status != ARCHIVE_OK) {
      if (utf8 && status == ARCHIVE_WARN)
        throw SoundSetRefused("The archive " + Quoted(name) + " is damaged at the entry " +
                              Named(DecodedName(utf8)) + ": " + Why(reader.Get()) + ".");
      refuse(Why(reader.Get()));
    }
    if (entries.size() == kSoundSetMaxEntries)
      throw SoundSetRefused("The archive holds more than " + std::to_string(kSoundSetMaxEntries) +
                            " entries; a sound set has fewer.");
    if (!utf8) refuse("an entry's name cannot be read");
    SoundSetEntry item;
    item.name = DecodedName(utf8);
    if (item.name != utf8) item.stored_name = utf8;
    item.kind = KindOf(entry);
    if (zip) {
      const auto fact = zip->find(utf8);
      // What the table of contents says outranks what libarchive made of it, where it is
      // anything but a file.
      if (fact != zip->end() && fact->second.kind_known && fact->second.kind != EntryKind::File &&
          item.kind == EntryKind::File)
        item.kind = fact->second.kind;
    }
    item.encrypted = archive_entry_is_encrypted(entry) != 0;
    if (item.kind == EntryKind::File && !item.encrypted) {
      auto data = std::make_shared<std::string>();
      Sha256 digest;
      char buffer[64 * 1024];
      for (;;) {
        const la_ssize_t got = archive_read_data(reader.Get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
          const std::string why = Why(reader.Get());
          if (const std::string method = UnsupportedMethod(why); !method.empty()) RefuseMethod(name, item.name, method);
          throw SoundSetRefused("The archive " + Quoted(name) + " is damaged at the entry " + Named(item.name) +
                                ": " + why + ".");
        }
        const std::string_view piece(buffer, static_cast<size_t>(got));
        digest.Update(piece);
        if (!again) data->append(piece);
        item.size += piece.size();
        // The checks of the whole list, made as the bytes arrive so that they never pile
        // up beyond what they allow.
        if (item.size > kSoundSetMaxEntryBytes || total + item.size > kSoundSetMaxTotalBytes ||
            (total + item.size > kSoundSetRatioFloorBytes && (total + item.size) / kSoundSetMaxRatio > archive_size)) {
          entries.push_back(item);
          CheckSoundSetEntries(entries, archive_size);
          refuse("the entry " + Named(item.name) + " is over the limits");
        }
      }
      total += item.size;
      item.sha256 = digest.FinishHex();
      if (!again) {
        item.read = [data] { return *data; };
        item.feed = [data](const ByteTaker& take) { take(*data); };
      } else {
        item.feed = [again, index, size = item.size, sha = item.sha256, name, entry_name = item.name](
                        const ByteTaker& take) { StreamEntryAgain(again, index, size, sha, name, entry_name, take); };
        item.read = [feed = item.feed, size = item.size] {
          std::string bytes;
          bytes.reserve(static_cast<size_t>(size));
          feed([&](std::string_view piece) { bytes.append(piece); });
          return bytes;
        };
      }
    } else {
      item.read = [] { return std::string(); };
    }
    entries.push_back(std::move(item));
  }
  return entries;
}

}  // namespace

std::vector<SoundSetEntry> ReadSoundArchive(std::string_view bytes, const std::string& name) {
  MemorySource source(bytes);
  return ReadEntries(source, name, nullptr);
}

void CheckRecording(const ByteFeed& feed, uint64_t size, const std::string& name) {
  // The sound bank's own limit: what it could not load is no recording to install.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  (void)ReadWavPieces(feed, size, kMaxFrames, name, WavSamples::kNone);
}

std::vector<SoundSetEntry> ReadSoundArchiveFile(const std::string& path, uint64_t* archive_bytes) {
  if (IsFolderEntry(path)) throw SoundSetRefused(Quoted(path) + " is a folder, not an archive.");
  auto source = WithContext<SoundSetRefused>(
      "The archive cannot be read: ", [&] { return std::make_unique<FileSource>(path); }, ".");
  // An archive is never much larger than what it holds.
  if (source->Size() > kSoundSetMaxTotalBytes + (kSoundSetMaxTotalBytes >> 4))
    throw SoundSetRefused("The archive " + Quoted(path) + " is larger than any sound set.");
  if (archive_bytes) *archive_bytes = source->Size();
  const SourceMaker again = [path]() -> std::unique_ptr<ArchiveSource> { return std::make_unique<FileSource>(path); };
  try {
    return ReadEntries(*source, path, again);
  } catch (const SoundSetRefused&) {
    throw;
  } catch (const Failure& failure) {
    throw SoundSetRefused(JoinText(std::string("The archive cannot be read: ") + failure.what(), "."));
  }
}

}  // namespace vornak
