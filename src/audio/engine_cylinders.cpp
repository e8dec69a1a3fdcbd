/*
 * Keeps a car's cylinder count as a line of text in its sound folder. Reading and writing hold it
 * to the same range, 1 to kMostCylinders.
 */
#include "audio/engine_cylinders.h"

#include <charconv>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

std::optional<int> ParseCylinders(std::string_view text) {
  constexpr std::string_view kKey = "cylinders=";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kKey.size()) == kKey) {
      const std::string_view digits = line.substr(kKey.size());
      int value = 0;
      const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The number must fill the rest of the line: "4" passes, while "4x", " 4", "0" and "17" give
      // none, and no later line is tried.
      if (error == std::errc() && next == digits.data() + digits.size() && value >= 1 && value <= kMostCylinders)
        return value;
      return std::nullopt;
    }
    // After a last line without a newline this passes the text's size, which ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

std::string CylindersText(int cylinders) { return "cylinders=" + std::to_string(cylinders) + "\n"; }

std::optional<int> ReadCylinders(const std::string& sound_dir) {
  const std::string path = sound_dir + kCylindersFileName;
  if (!FileExists(path)) return std::nullopt;
  return ParseCylinders(ReadFileBytes(path));
}

void WriteCylinders(const std::string& sound_dir, int cylinders) {
  // Checked before the write, so a refused count leaves an existing file as it was.
  if (cylinders < 1 || cylinders > kMostCylinders)
    throw Failure("a cylinder count is 1 to " + std::to_string(kMostCylinders));
  WriteFileAtomically(sound_dir + kCylindersFileName, CylindersText(cylinders));
}

}  // namespace vornak
