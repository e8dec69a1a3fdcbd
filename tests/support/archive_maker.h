#pragma once
// Archives as a user, or an attacker, may hand them over: any names, links and devices,
// stored or deflated, zip or 7z. Written through libarchive itself, so what the import's
// reader meets is what the library produces.
#include <string>
#include <utility>
#include <vector>

namespace vornak::test {

enum class MadeKind { File, Folder, Link, Device };
enum class MadeFormat { Zip, ZipDeflated, SevenZip };

struct MadeEntry {
  MadeEntry(std::string name_, std::string bytes_ = "", MadeKind kind_ = MadeKind::File, std::string link_ = "")
      : name(std::move(name_)), bytes(std::move(bytes_)), kind(kind_), link(std::move(link_)) {}
  std::string name;
  std::string bytes;
  MadeKind kind = MadeKind::File;
  std::string link;  // a link's target
};

// The archive's bytes. A device entry in a zip, which libarchive does not write, is a
// file whose mode is then rewritten to a character device in the central directory.
std::string MakeArchive(const std::vector<MadeEntry>& entries, MadeFormat format = MadeFormat::Zip);

}  // namespace vornak::test
