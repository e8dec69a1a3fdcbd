#pragma once
// What the tool remembers about a car's engine (its cylinder count), in a small file of
// its own beside the car's sounds: the profile's format is the simulator's and holds no
// more. Its name is no recording's (the picker lists .wav files only) and no profile's,
// and the install, its backups and an export touch only the profile and the recordings
// it names, so none of them takes it for one of theirs.
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace vornak {

inline constexpr const char* kCarEngineFileName = "vornak-engine.txt";
inline constexpr int kMostCylinders = 16;

// "cylinders 4" on a line of its own (CR LF or LF; other lines are left for later
// facts). nullopt when no such line is there; throws Failure for a count outside 1..16.
std::optional<int> ParseCylinderCount(std::string_view text);
std::string CylinderCountText(int cylinders);

// The cylinder count remembered in `chassis_dir` (ChassisSoundDir, ending in its
// separator); nullopt when none is. Throws Failure naming the file when it cannot be read
// or holds a count outside 1..16.
std::optional<int> ReadCylinderCount(const std::string& chassis_dir);
// Remembers it, replacing the file atomically. Throws Failure.
void WriteCylinderCount(const std::string& chassis_dir, int cylinders);

}  // namespace vornak
