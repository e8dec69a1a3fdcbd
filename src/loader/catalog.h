#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "loader/chassis_setting.h"

namespace vornak {

inline constexpr int kModCount = 8;
inline constexpr int kMaxCars = 20;

// A car of the catalog, as the Loader's mod list and car buttons choose it.
struct Selection {
  int16_t ModIndex = 0;
  int16_t CarIndex = 0;
};

struct ModCatalog {
  std::array<std::string, kModCount> ModLabel;
  std::array<std::string, kModCount> ModFolder;
  std::array<std::string, kModCount> ModExecutable;
  std::array<std::array<std::string, kMaxCars>, kModCount> CarLabel;
  std::array<std::array<std::string, kMaxCars>, kModCount> ChassisFolder;
};

using CrossfadeValues = std::array<float, 11>;
using PatchKeyTable = std::array<std::array<std::string, 4>, kSlotCount>;

// The built-in tables, each made once: they never change while the program runs, so
// every entry point reads the same ones.
const ModCatalog& BuiltInCatalog();
const CrossfadeValues& BuiltInCrossfadeTable();
const PatchKeyTable& BuiltInPatchAddressKeys();

// Number of cars of a mod 0..7; -1 for any other index (the caller keeps its count).
int16_t CarCount(int mod);

// The path rules for a simulator folder (without a trailing separator) and a car:
// plain concatenation, no normalising, no testing. An empty chassis folder leaves two
// separators in a row, which the file system takes as one.
std::string ChassisSoundDir(const std::string& sim_folder, int mod, int car);
std::string ProfilePath(const std::string& sim_folder, int mod, int car);
std::string OptionsFilePath(const std::string& sim_folder, int mod);
std::string InstalledSoundDir(const std::string& sim_folder);
// The names of the seven installed sounds in InstalledSoundDir, slot by slot.
inline constexpr std::array<const char*, kSlotCount> kInstalledSoundNames = {
    "snd0.wav", "snd1.wav", "snd2.wav", "snd3.wav", "snd4.wav", "snd5.wav", "snd6.wav"};
// The mod executable in the simulator folder, or "" when the catalog names none.
std::string ModExecutablePath(const std::string& sim_folder, int mod);

inline std::string ChassisSoundDir(const std::string& sim_folder, Selection car) {
  return ChassisSoundDir(sim_folder, car.ModIndex, car.CarIndex);
}
inline std::string ProfilePath(const std::string& sim_folder, Selection car) {
  return ProfilePath(sim_folder, car.ModIndex, car.CarIndex);
}

inline constexpr const char* kProfileName = "qelta.ini";
inline constexpr const char* kOptionsFileName = "Q3M Engine Sound v1.00.xml";

}  // namespace vornak
