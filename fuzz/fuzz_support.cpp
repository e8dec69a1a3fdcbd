/*
 * Ends the fuzzing process by abort, after a line on stderr, when a property fails or the program
 * would exit, and gives the fuzzers one scratch folder that is made on first use and shared by
 * later calls.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vornak::fuzz {

void CountingHost::EndProgram(int) {
  std::fprintf(stderr, "the program would end here; last message: %s\n", last_message.c_str());
  std::abort();
}

void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id in the name keeps fuzzers that run side by side out of each other's files.
    path = (base / ("vornak-fuzz-" + std::to_string(getpid()))).string();
    fs::create_directories(path);
  }
  ~Scratch() {
    // With an error code remove_all reports a failure instead of throwing, which in a destructor
    // would terminate the process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& ScratchFolder() {
  static Scratch scratch;
  return scratch.path;
}

void WriteScratch(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) CheckFailed("scratch file opens", __FILE__, __LINE__);
  // Empty input skips fwrite, as its data pointer may be null; opening with "wb" has already left
  // an empty file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    CheckFailed("scratch file written", __FILE__, __LINE__);
  std::fclose(file);
}

}  // namespace vornak::fuzz
