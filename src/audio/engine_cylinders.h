#pragma once
// The engine's cylinder count of a car, which turns a firing frequency into an engine
// speed: given once by the user and remembered in a small file beside the car's
// recordings, never in the profile, whose format the simulator fixes.
#include <optional>
#include <string>
#include <string_view>

namespace vornak {

inline constexpr const char* kCylindersFileName = "vornak-engine.txt";
inline constexpr int kMostCylinders = 16;

// "cylinders=4" on a line of its own; other lines are kept for what may follow. None
// when the text names no count of 1..kMostCylinders.
std::optional<int> ParseCylinders(std::string_view text);
std::string CylindersText(int cylinders);

// The file in the chassis folder `sound_dir` (ending in a separator, as ChassisSoundDir
// gives it): none when it does not exist. Throws Failure for a file that cannot be read
// or written; the write is atomic.
std::optional<int> ReadCylinders(const std::string& sound_dir);
void WriteCylinders(const std::string& sound_dir, int cylinders);

}  // namespace vornak
