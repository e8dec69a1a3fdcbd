#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "loader/globals.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kProfileMissingMessage =
    "The qelta.ini file does not exist in the selected mod and chassis' QELTA sound directory.";
inline constexpr const char* kProfileDamagedMessage =
    "The qelta.ini file in the selected mod and chassis' QELTA sound directory is corrupted.  "
    "Use a template .ini file and restart.";

struct Profile {
  SoundParamTable params{};
  std::array<std::string, kSlotCount> names;
};

// Result of reading the 35 items of a profile text. `items_read` counts the items
// taken before a failure; on success it is 35.
struct ProfileParse {
  Profile profile;
  int items_read = 0;
  bool ok = false;
};

// Reads item by item: commas and line ends (CR LF, LF or CR) separate items; spaces
// before an item are skipped; quoted names keep their commas; an empty item is 0 or
// ""; a number is its leading number rounded to the nearest integer (ties to even)
// and must fit 16 bits; anything after the 35th item is ignored.
ProfileParse ParseProfile(std::string_view text);

// The seven CR LF lines that WriteChassisProfile writes.
std::string FormatProfile(const SoundParamTable& params, const std::array<std::string, kSlotCount>& names);

// Reads ProfilePath of the current selection into SoundParams and SoundFileNames.
// A missing file warns and returns; a damaged one warns and ends the program.
void ReadChassisProfile(Globals& g, Host& host);

// Writes SoundParams and SoundFileNames to ProfilePath of the current selection.
// Throws Failure naming the file and the reason when it cannot be written.
void WriteChassisProfile(const Globals& g);

}  // namespace vornak
