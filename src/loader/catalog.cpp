/*
 * Keeps the built-in tables of mods and cars and turns a mod and car index into labels, folder
 * names and file paths. The constant arrays are tied together by position alone: index 4 is the
 * Kestrel Cadet in each, with 9 cars. MakeCatalog copies them into one catalog, built on first use
 * and then shared by the path functions. Those only join strings and never look at the disk. The
 * crossfade values and patch address keys are separate constants served the same way.
 */
#include <cstdio>
#include <cstdlib>

#include "loader/catalog.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// Must match the filled part of each kCarLabels row: a count set too low hides the labels after
// it, and one set too high yields empty labels.
constexpr int16_t kCarCounts[kModCount] = {7, 7, 7, 16, 9, 15, 12, 8};

// A new mod needs an entry here and in the arrays below at the same index. A short initializer
// still compiles and leaves a null pointer, which MakeCatalog copies unchecked.
constexpr const char* kModLabels[kModCount] = {"Ostara 1967",   "Ostara 1965",  "Ostara 1969",   "Ostara Mixed",
                                               "Kestrel Cadet", "Brenmoor Cup", "Halvard Sport", "Tarrow Open"};

constexpr const char* kModFolders[kModCount] = {"Ostara67",     "Ostara65",    "Ostara69",     "OstaraMix",
                                                "KestrelCadet", "BrenmoorCup", "HalvardSport", "TarrowOpen"};

constexpr const char* kModExecutables[kModCount] = {"ostara67.exe",     "ostara65.exe",     "ostara69.exe",
                                                    "ostaramix.exe",    "kestrelcadet.exe", "brenmoorcup.exe",
                                                    "halvardsport.exe", "tarrowopen.exe"};

// The seven chassis of the Ostara grids, shared car by car by mods 0 to 3.
constexpr const char* kOstaraChassis[7] = {"Arlet", "Bramlet", "Cendro", "Dovane", "Eskel", "Fornax", "Gallow"};
constexpr const char* kTarrowChassis[8] = {"Halden", "Iverne", "Jastro", "Kolvar",
                                           "Lumeno", "Marrin", "Norvik", "Ossery"};

// Rows shorter than kMaxCars are filled up with null pointers, so read a cell only after a null
// check, as MakeCatalog does.
const char* const kCarLabels[kModCount][kMaxCars] = {
    {"Arlet A67 V12", "Bramlet 3-Litre V8", "Cendro T33 Flat-12", "Dovane D9 V8", "Eskel Sprint V12", "Fornax F67 V8",
     "Gallow G2 Straight-6"},
    {"Arlet A65 Flat-8", "Bramlet B15 V8", "Cendro T15 V12", "Dovane D5 Flat-16", "Eskel Sprint Four", "Fornax F65 V8",
     "Gallow G1 Four"},
    {"Arlet A69 V12", "Bramlet 3-Litre V8 Evo", "Cendro T69 Flat-12", "Dovane D11 V8", "Eskel Sprint V12 Wing",
     "Fornax F69 V8", "Gallow G3 Straight-6"},
    {"Arlet A67 V12 (Mixed)", "Bramlet 3-Litre V8 (Mixed)", "Cendro T33 (Mixed)", "Dovane D9 V8 (Mixed)",
     "Eskel Sprint (Mixed)", "Fornax F67 (Mixed)", "Gallow G2 (Mixed)", "Privateer Special No. 1",
     "Privateer Special No. 2", "Privateer Special No. 3", "Privateer Special No. 4", "Privateer Special No. 5",
     "Hillclimb Special Four", "Hillclimb Special Six", "Club Entry Twin-Cam", "Works Prototype Long Tail V8"},
    {"Kestrel K2 Four", "Kestrel K2B Four", "Rowan RF2 Twin-Cam", "Rowan RF2 Lightweight", "Solvey S2 Four",
     "Solvey S2 Works", "Tamsin T2 Four", "Ulric U2 Four", "Ulric U2 Privateer"},
    {"Brenmoor Saloon 1.3", "Brenmoor Saloon 1.6", "Brenmoor Saloon 2.0", "Brenmoor Coupe 1.6", "Brenmoor Coupe 2.0",
     "Brenmoor Estate Special", "Brenmoor Sport Twin-Carb", "Brenmoor Sport Injection", "Brenmoor Rally 1.8",
     "Brenmoor Rally 2.0", "Brenmoor GT Six", "Brenmoor GT Six Lightweight", "Brenmoor Clubman",
     "Brenmoor Clubman Works", "Brenmoor Cup Pace Car V8"},
    {"Halvard 750 Twin", "Halvard 1000 Four", "Halvard 1300 Four", "Halvard 1600 Four", "Halvard 2000 Six",
     "Halvard 2000 Six Spyder", "Halvard 2500 V6", "Halvard 3000 V8", "Halvard 3000 V8 Long Tail",
     "Halvard Barchetta Four", "Halvard Barchetta Six", "Halvard Endurance V12 Coupe"},
    {"Halden H7 Big Block V8", "Iverne I-70 V8", "Jastro J8 Turbo Flat-12", "Kolvar K5 V8", "Lumeno L3 Rotary",
     "Marrin M6 V8", "Norvik N2 Twin-Turbo V8", "Ossery O9 V12"},
};

// Uppercase hex without padding: 0xA0D134 gives "A0D134", so leading zeros are up to the caller.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

}  // namespace

// Returns -1 for an unknown mod, whereas the path functions below index with at().
int16_t CarCount(int mod) { return mod >= 0 && mod < kModCount ? kCarCounts[mod] : -1; }

namespace {

ModCatalog MakeCatalog() {
  ModCatalog c;
  for (int m = 0; m < kModCount; ++m) c.ModLabel[m] = kModLabels[m];
  for (int m = 0; m < kModCount; ++m)
    for (int car = 0; car < kMaxCars; ++car)
      c.CarLabel[m][car] = car < kCarCounts[m] && kCarLabels[m][car] ? kCarLabels[m][car] : "";
  for (int m = 0; m < kModCount; ++m) c.ModFolder[m] = kModFolders[m];
  for (int m = 0; m < kModCount; ++m)
    for (int car = 0; car < kMaxCars; ++car) {
      // Stays empty for mods 4 to 6 and for cars 7 and up of mod 3, which have no chassis name.
      std::string name;
      if (m <= 3 && car < 7) name = kOstaraChassis[car];
      if (m == 7 && car < 8) name = kTarrowChassis[car];
      c.ChassisFolder[m][car] = name;
    }
  for (int m = 0; m < kModCount; ++m) c.ModExecutable[m] = kModExecutables[m];
  return c;
}

PatchKeyTable MakePatchAddressKeys() {
  PatchKeyTable keys;
  const uint32_t base = static_cast<uint32_t>(std::strtoul("00A0D130", nullptr, 16));
  for (int16_t slot = 0; slot < kSlotCount; ++slot)
    for (int16_t field = 0; field < 4; ++field) {
      // Slots are 20 bytes apart and their four fields sit at +4, +8, +12 and +16. Slot 1, field 0
      // is 20 + 4 = 24 (0x18), giving the key "00A0D148". The sum has to fit in 16 bits.
      const int16_t offset = static_cast<int16_t>(20 * slot + 4 * (field + 1));
      // The fixed "00" makes eight digits only while the address itself has six.
      keys[slot][field] = "00" + Hex8(base + static_cast<uint32_t>(offset));
    }
  return keys;
}

}  // namespace

const ModCatalog& BuiltInCatalog() {
  // Built once, on the first call, even when threads race for it; the reference stays valid until
  // the program exits.
  static const ModCatalog catalog = MakeCatalog();
  return catalog;
}

const CrossfadeValues& BuiltInCrossfadeTable() {
  // Eleven values falling from 1 to 0 on a curve: the first step is 0.025, the last three 0.15,
  // and the middle value is 0.7 rather than 0.5.
  static const CrossfadeValues table = {1.0f, 0.975f, 0.93f, 0.87f, 0.8f, 0.7f, 0.58f, 0.45f, 0.3f, 0.15f, 0.0f};
  return table;
}

const PatchKeyTable& BuiltInPatchAddressKeys() {
  static const PatchKeyTable keys = MakePatchAddressKeys();
  return keys;
}

// Expects sim_folder without a trailing separator and ends the result with one, which ProfilePath
// relies on to append its file name. Where the chassis name is empty, cars share a directory: all
// of mod 4's cars get the same path.
std::string ChassisSoundDir(const std::string& sim_folder, int mod, int car) {
  const ModCatalog& c = BuiltInCatalog();
  return sim_folder + kSep + "sound" + kSep + "QELTA" + kSep + c.ModFolder.at(mod) + kSep +
         c.ChassisFolder.at(mod).at(car) + kSep;
}
std::string ProfilePath(const std::string& sim_folder, int mod, int car) {
  return ChassisSoundDir(sim_folder, mod, car) + kProfileName;
}
std::string OptionsFilePath(const std::string& sim_folder, int mod) {
  return sim_folder + kSep + "Mods" + kSep + "JEX+" + kSep + BuiltInCatalog().ModFolder.at(mod) + kSep + "options" +
         kSep + kOptionsFileName;
}
std::string InstalledSoundDir(const std::string& sim_folder) { return sim_folder + kSep + "sound" + kSep; }
std::string ModExecutablePath(const std::string& sim_folder, int mod) {
  const std::string& name = BuiltInCatalog().ModExecutable.at(mod);
  // An empty name gives an empty path, so the caller never receives the simulator folder itself as
  // the executable.
  return name.empty() ? std::string() : sim_folder + kSep + name;
}

}  // namespace vornak
