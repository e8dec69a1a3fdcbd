/*
 * Builds a zip or 7z archive in memory from a list of entries and returns its bytes. libarchive
 * hands its output to a callback that appends to one string. Devices asked for in a zip go in as
 * regular files, and their mode is patched once the archive is closed, since the central directory
 * comes last.
 */
#include "archive_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>

namespace vornak::test {
namespace {

// Returning the full length tells libarchive that the whole block was taken.
la_ssize_t Append(struct archive*, void* out, const void* buffer, size_t length) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// Sets the Unix mode of the central directory's entry `name` (the upper half of its
// external attributes).
void SetZipMode(std::string& zip, const std::string& name, uint32_t mode) {
  const std::string signature("PK\x01\x02", 4);
  for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
    // Little-endian: bytes 2C 01 give 300. Going through unsigned char keeps bytes from 0x80 up
    // from turning negative.
    const auto u16 = [&](size_t offset) {
      return static_cast<size_t>(static_cast<unsigned char>(zip[at + offset])) |
             static_cast<size_t>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
    };
    // The name follows the 46-byte fixed header, its length at offset 28. The loop runs on after a
    // match, so entries sharing the name are patched too.
    if (zip.compare(at + 46, u16(28), name) != 0 || u16(28) != name.size()) continue;
    zip[at + 5] = 3;  // made on Unix: the mode is read from the attributes
    // Low byte first: mode 0020644 is 0x21A4, stored as A4 21.
    zip[at + 40] = static_cast<char>(mode & 0xff);
    zip[at + 41] = static_cast<char>(mode >> 8);
  }
}

}  // namespace

std::string MakeArchive(const std::vector<MadeEntry>& entries, MadeFormat format) {
  struct archive* a = archive_write_new();
  std::string out;
  if (format == MadeFormat::SevenZip) {
    archive_write_set_format_7zip(a);
  } else {
    archive_write_set_format_zip(a);
    if (format == MadeFormat::Zip) archive_write_zip_set_compression_store(a);
  }
  // Without this the last block is padded to full size, leaving filler after the archive's end.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open2(a, &out, nullptr, Append, nullptr, nullptr);
  std::vector<std::string> devices;
  for (const MadeEntry& made : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, made.name.c_str());
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1700000000, 0);
    const bool zip_device = made.kind == MadeKind::Device && format != MadeFormat::SevenZip;
    if (zip_device) devices.push_back(made.name);
    switch (zip_device ? MadeKind::File : made.kind) {
      case MadeKind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(made.bytes.size()));
        break;
      case MadeKind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case MadeKind::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, made.link.c_str());
        break;
      case MadeKind::Device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, 0x0101);
        break;
    }
    // libarchive's codes fall as results get worse, so a warning passes and a failed or fatal
    // result throws.
    if (archive_write_header(a, entry) < ARCHIVE_WARN)
      throw std::runtime_error("cannot write " + made.name + ": " + archive_error_string(a));
    // Asks the entry, not made.kind, so a zip device's bytes are written as well.
    if (archive_entry_filetype(entry) == AE_IFREG && !made.bytes.empty())
      archive_write_data(a, made.bytes.data(), made.bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory into `out`; SetZipMode would find nothing to patch before
  // it.
  archive_write_close(a);
  archive_write_free(a);
  for (const auto& name : devices) SetZipMode(out, name, 0020644);
  return out;
}

}  // namespace vornak::test
