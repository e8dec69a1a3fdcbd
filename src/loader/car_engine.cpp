/*
 * Reads and writes a car's cylinder count as one "cylinders N" line in a file of the chassis
 * folder, with N from 1 to kMostCylinders both ways.
 */
#include "loader/car_engine.h"

#include <charconv>

#include "platform/file_system.h"

namespace vornak {

// The first line with the key decides, and later ones are not looked at; nullopt means no such
// line, while a bad number throws.
std::optional<int> ParseCylinderCount(std::string_view text) {
  constexpr std::string_view kKey = "cylinders ";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // With CRLF line ends the "\r" would otherwise count as part of the number and get it refused.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    const std::string_view digits = line.substr(kKey.size());
    int count = 0;
    const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // from_chars stops at a non-digit without an error: "8x" gives 8, and only the test of `stop`
    // refuses it.
    if (ec != std::errc() || stop != digits.data() + digits.size() || count < 1 || count > kMostCylinders)
      throw Failure("its cylinder count \"" + std::string(digits) + "\" is no whole number from 1 to " +
                    std::to_string(kMostCylinders));
    return count;
  }
  return std::nullopt;
}

std::string CylinderCountText(int cylinders) { return "cylinders " + std::to_string(cylinders) + "\n"; }

std::optional<int> ReadCylinderCount(const std::string& chassis_dir) {
  const std::string path = SpelledOnDisk(chassis_dir + kCarEngineFileName);
  if (!FileExists(path)) return std::nullopt;
  try {
    return ParseCylinderCount(ReadFileBytes(path));
  } catch (const Failure& failure) {
    throw Failure(Quoted(path) + ": " + failure.what());
  }
}

void WriteCylinderCount(const std::string& chassis_dir, int cylinders) {
  if (cylinders < 1 || cylinders > kMostCylinders)
    throw Failure("a cylinder count is a whole number from 1 to " + std::to_string(kMostCylinders));
  // The count goes first, so an old last line without a line break cannot run into it.
  std::string text = CylinderCountText(cylinders);
  const std::string path = SpelledOnDisk(chassis_dir + kCarEngineFileName);
  // Lines of facts a later version keeps beside it stay as they are.
  if (FileExists(path)) {
    const std::string old = ReadFileBytes(path);
    std::string_view rest = old;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      // Keeps the "\n", so other lines are copied byte for byte.
      const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
      rest.remove_prefix(line.size());
      if (line.substr(0, 10) != "cylinders ") text += line;
    }
  }
  WriteFileAtomically(path, text);
}

}  // namespace vornak
