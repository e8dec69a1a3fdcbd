#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/catalog.h"

namespace vornak::demo {

inline constexpr int kDemoRate = 22050;

// The seven recordings of every chassis folder, in the order the synthesizer makes them.
inline constexpr std::array<const char*, 7> kRecordingNames = {
    "idle.wav", "low_on.wav", "high_on.wav", "off_low.wav", "off_high.wav", "whine.wav", "mech.wav"};

// Text of the placeholder that stands in for each mod's executable.
inline constexpr const char* kPlaceholderText = "Placeholder for a mod's executable in the demo simulator folder.\r\n";

struct DemoSummary {
  int chassis_folders = 0;
  int files = 0;
};

// Writes a complete simulator folder for the built-in catalog under `folder`:
// every chassis sound folder with its profile and seven recordings, each mod's
// options file and placeholder executable, and the installed sound folder holding
// the first chassis of mod 0 as snd0..snd6.wav. The bytes depend only on the
// catalog, so a second run over the same folder rewrites identical files.
// Throws Failure when a folder cannot be created or a file cannot be written.
DemoSummary WriteDemoFolder(const std::string& folder, bool mixed_case = false);

// The catalog's mod whose folders a mixed-case demo keeps in the catalog's spelling.
inline constexpr int kExactCaseMod = 0;

// With `mixed_case`, WriteDemoFolder spells each folder and file name under `folder` in
// one of the case variants a Windows installation produces (SOUND, sound, Sound), the
// same name always the same way, except that mod kExactCaseMod's own folders keep the
// catalog's spelling. This is that spelling for one path the catalog's rules build.
std::string MixedCasePath(const std::string& sim_folder, const std::string& path);

}  // namespace vornak::demo
