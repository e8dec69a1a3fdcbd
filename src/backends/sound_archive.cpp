#include "backends/sound_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <climits>
#include <memory>

#include "backends/wav_reader.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  // Closed first: freed after a fatal error without it, libarchive keeps its buffers.
  void operator()(struct archive* a) const {
    archive_write_close(a);
    archive_write_free(a);
  }
};
struct EntryDeleter {
  void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};

std::string Why(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "libarchive gives no reason";
}

la_ssize_t Append(struct archive*, void* out, const void* buffer, size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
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
    default:
      return EntryKind::Other;
  }
}

}  // namespace

std::string WriteSoundArchive(const std::vector<SoundSetFile>& files) {
  // Before the writer: its last close still writes into it.
  std::string out;
  std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_new());
  if (!writer) throw Failure("the archive cannot be made: there is not enough memory");
  const auto check = [&](int status, const char* what) {
    if (status != ARCHIVE_OK)
      throw Failure(std::string("the archive cannot be made (") + what + "): " + Why(writer.get()));
  };
  check(archive_write_set_format_zip(writer.get()), "zip");
  check(archive_write_zip_set_compression_store(writer.get()), "stored");
  // A zip needs no padding after its last byte.
  check(archive_write_set_bytes_in_last_block(writer.get(), 1), "last block");
  check(archive_write_open2(writer.get(), &out, nullptr, Append, nullptr, nullptr), "open");
  for (const SoundSetFile& file : files) {
    if (file.name.empty() || file.name.find('\0') != std::string::npos)
      throw Failure("the archive cannot be made: " + Quoted(file.name) + " is no name for a file in it");
    std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), file.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.bytes.size()));
    // No time is set: the zip then holds the earliest DOS time, in every time zone, and
    // no extended time stamp; uid and gid 0 and no owner names.
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    check(archive_write_header(writer.get(), entry.get()), file.name.c_str());
    if (!file.bytes.empty() && archive_write_data(writer.get(), file.bytes.data(), file.bytes.size()) !=
                                   static_cast<la_ssize_t>(file.bytes.size()))
      check(ARCHIVE_FATAL, file.name.c_str());
  }
  check(archive_write_close(writer.get()), "close");
  return out;
}

std::vector<SoundSetEntry> ReadSoundArchive(std::string_view bytes, const std::string& name) {
  std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
  if (!reader) throw SoundSetRefused("The archive " + Quoted(name) + " cannot be read: there is not enough memory.");
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_7zip(reader.get());
  const auto refuse = [&](const std::string& what) {
    throw SoundSetRefused(Sentence("The archive " + Quoted(name) + " cannot be read: " + what));
  };
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    refuse("it is no zip or 7z archive (" + Why(reader.get()) + ")");

  std::vector<SoundSetEntry> entries;
  uint64_t total = 0;
  struct archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) refuse(Why(reader.get()));
    if (entries.size() == kSoundSetMaxEntries)
      throw SoundSetRefused("The archive holds more than " + std::to_string(kSoundSetMaxEntries) +
                            " entries; a sound set has fewer.");
    SoundSetEntry item;
    const char* path = archive_entry_pathname(entry);
    if (!path) path = archive_entry_pathname_utf8(entry);
    if (!path) refuse("an entry's name cannot be read");
    item.name = path;
    item.kind = KindOf(entry);
    item.encrypted = archive_entry_is_encrypted(entry) != 0;
    if (item.kind == EntryKind::File && !item.encrypted) {
      auto data = std::make_shared<std::string>();
      char buffer[64 * 1024];
      for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) refuse("the entry " + Quoted(item.name) + " is damaged (" + Why(reader.get()) + ")");
        data->append(buffer, static_cast<size_t>(got));
        item.size = data->size();
        // The checks of the whole list, made as the bytes arrive so that they never pile
        // up beyond what they allow.
        if (item.size > kSoundSetMaxEntryBytes || total + item.size > kSoundSetMaxTotalBytes ||
            (total + item.size > kSoundSetRatioFloorBytes && (total + item.size) / kSoundSetMaxRatio > bytes.size())) {
          entries.push_back(item);
          CheckSoundSetEntries(entries, bytes.size());
          refuse("the entry " + Quoted(item.name) + " is over the limits");
        }
      }
      total += item.size;
      item.read = [data] { return *data; };
    } else {
      item.read = [] { return std::string(); };
    }
    entries.push_back(std::move(item));
  }
  return entries;
}

void CheckRecordingBytes(std::string_view bytes, const std::string& name) {
  // The sound bank's own limit: what it could not load is no recording to install.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  (void)ReadWavBytes(bytes, kMaxFrames, name);
}

std::vector<SoundSetEntry> ReadSoundArchiveFile(const std::string& path, uint64_t* archive_bytes) {
  if (IsFolderEntry(path)) throw SoundSetRefused(Quoted(path) + " is a folder, not an archive.");
  const uint64_t size = WithContext<SoundSetRefused>(
      "The archive cannot be read: ", [&] { return OpenableFileSize(path); }, ".");
  // An archive is never much larger than what it holds.
  if (size > kSoundSetMaxTotalBytes + (kSoundSetMaxTotalBytes >> 4))
    throw SoundSetRefused("The archive " + Quoted(path) + " is larger than any sound set.");
  const std::string bytes = WithContext<SoundSetRefused>(
      "The archive cannot be read: ", [&] { return ReadFileBytes(path); }, ".");
  if (archive_bytes) *archive_bytes = bytes.size();
  return ReadSoundArchive(bytes, path);
}

}  // namespace vornak
