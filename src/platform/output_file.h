#pragma once
#include <string>
#include <string_view>

namespace vornak {

// The hidden name a command's output file (render's and export's --out) is written
// under until it is complete; the rest of the name is random, then the output's own.
inline constexpr const char* kOutputTempPrefix = ".vornak-tmp-out-";

// Why `path`, as given, cannot be an output file: it is a link (to anything or to
// nothing), a folder, a device, a named pipe or a socket, or a read-only file. An
// output replaces a regular file or makes a new one, and never writes through or over
// anything else: as root, "/dev/null" would otherwise become a file. "" when it can.
std::string WhyNotAnOutputFile(const std::string& path);

// A file a command writes for the user: written under a hidden temporary name beside
// it (kOutputTempPrefix), held locked while it is written, and renamed over `path` by
// Commit. Making one first removes, in that folder, the temporary files of outputs
// that were killed: a lock that nobody holds marks them, so one still being written by
// another run is left alone. Anything else in the folder is never touched.
class OutputFile {
 public:
  // Throws Failure naming `path` when it is no output file (WhyNotAnOutputFile) or the
  // temporary file cannot be made.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // For writing the bytes; the file stays open, and locked, until Commit or destruction.
  // On Windows a C runtime descriptor over the file's handle.
  int Descriptor() const { return m_fd; }
  const std::string& TemporaryPath() const { return m_temp; }

  // Appends `bytes` through Descriptor(). Throws Failure.
  void Write(std::string_view bytes);

  // Flushes the file to disk and renames it over the output, unless something other
  // than a regular file has taken its place meanwhile. Throws Failure; the output is
  // then as it was.
  void Commit();

 private:
  std::string m_path;
  std::string m_temp;
  int m_fd = -1;
  bool m_committed = false;
};

// `bytes` as the output file `path`, through an OutputFile. Throws Failure.
void WriteOutputFile(const std::string& path, std::string_view bytes);

// True for a temporary output file whose writer is gone: nothing holds its lock. Only
// such a file may be removed by someone other than its writer.
bool IsDeadOutputTemporary(const std::string& path);

// Removes the dead temporary output files (IsDeadOutputTemporary) in `folder` ("" or
// "." for the current one); how many.
int RemoveDeadOutputTemporaries(const std::string& folder);

}  // namespace vornak
