#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vornak {

inline constexpr int kModCount = 8;
inline constexpr int kMaxCars = 20;
inline constexpr int kSlotCount = 7;

// Fields of one slot of SoundParams, by number.
enum Field : int { kType = 0, kMinRpm = 1, kMaxRpm = 2, kVolume = 3 };

struct Selection {
  int16_t ModIndex = 0;
  int16_t CarIndex = 0;
};

// The built-in catalog; empty until FillCatalog.
struct ModCatalog {
  std::array<std::string, kModCount> ModLabel;
  std::array<std::string, kModCount> ModFolder;
  std::array<std::string, kModCount> ModExecutable;
  std::array<std::array<std::string, kMaxCars>, kModCount> CarLabel;
  std::array<std::array<std::string, kMaxCars>, kModCount> ChassisFolder;
};

using SoundParamTable = std::array<std::array<int16_t, 4>, kSlotCount>;

using CrossfadeValues = std::array<float, 11>;
using PatchKeyTable = std::array<std::array<std::string, 4>, kSlotCount>;

// The built-in tables, each made once: they never change while the program runs.
const ModCatalog& BuiltInCatalog();
const CrossfadeValues& BuiltInCrossfadeTable();
const PatchKeyTable& BuiltInPatchAddressKeys();

// The process-wide shared state: one object, made in main and handed on by reference.
// Its tables start as the built-in ones, so every entry point sees the same state.
struct Globals {
  std::string ProgramFolder;  // without a trailing separator
  ModCatalog Catalog = BuiltInCatalog();
  Selection Sel;
  SoundParamTable SoundParams{};
  std::array<std::string, kSlotCount> SoundFileNames;
  CrossfadeValues CrossfadeTable = BuiltInCrossfadeTable();
  PatchKeyTable PatchAddressKeys = BuiltInPatchAddressKeys();
};

// Number of cars of a mod 0..7; -1 for any other index (the caller keeps its count).
int16_t CarCount(int mod);

// The start-up's steps: each sets its table of `g` to the built-in one.
void FillCatalog(Globals& g);
void FillCrossfadeTable(Globals& g);
void BuildPatchAddressKeys(Globals& g);

// The path rules for a simulator folder (without a trailing separator) and a car.
std::string ChassisSoundDir(const std::string& sim_folder, int mod, int car);
std::string ProfilePath(const std::string& sim_folder, int mod, int car);
std::string OptionsFilePath(const std::string& sim_folder, int mod);
std::string InstalledSoundDir(const std::string& sim_folder);
// The mod executable in the simulator folder, or "" when the catalog names none.
std::string ModExecutablePath(const std::string& sim_folder, int mod);

// Path rules: plain concatenation, no normalising, no testing. An empty chassis
// folder leaves two separators in a row, which the file system takes as one.
std::string ChassisSoundDir(const Globals& g, int mod, int car);
std::string ChassisSoundDir(const Globals& g);
std::string ProfilePath(const Globals& g, int mod, int car);
std::string ProfilePath(const Globals& g);
std::string OptionsFilePath(const Globals& g, int mod);
std::string OptionsFilePath(const Globals& g);
std::string InstalledSoundDir(const Globals& g);

inline constexpr const char* kProfileName = "qelta.ini";
inline constexpr const char* kOptionsFileName = "Q3M Engine Sound v1.00.xml";

}  // namespace vornak
