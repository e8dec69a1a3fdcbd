#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

// What a folder entry is now, as far as it tells whether it may have been written since
// it was last read: any write, replacement or change of permissions changes it.
struct EntryStamp {
  std::string name;
  bool regular = false;  // a regular file, not followed through a link
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // the status change time (POSIX), nanoseconds; the read-only attribute on Windows
  uint64_t file_id = 0;  // the inode (POSIX); 0 on Windows

  bool SameAs(const EntryStamp& other) const {
    return regular && other.regular && size == other.size && modified == other.modified &&
           changed == other.changed && file_id == other.file_id;
  }
};

// Every entry of `folder` but "." and "..", links not followed, in no particular order;
// none when the folder does not exist. Throws Failure when it is there but cannot be
// listed. One pass over the folder: no path is resolved again per entry.
std::vector<EntryStamp> StampsIn(const std::string& folder);

// The files of a folder the tool alone names (the backup store's), at exactly the path
// given: no name is looked for in another case, so no folder is listed to find it.
// The bytes of the regular file at `path`, not followed through a link; Failure when it
// is not one (a link, a folder, a pipe, a device) or cannot be read.
std::string ReadExactFile(const std::string& path);
// Removes the file at `path`, not followed through a link; Failure when it cannot.
void RemoveExactFile(const std::string& path);

}  // namespace vornak
