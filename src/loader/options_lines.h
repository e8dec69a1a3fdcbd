#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "loader/globals.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kOptionsMissingMessage =
    "The Q3 Engine Sound.xml file does not exist in the selected mod's JEX+ options directory";

// Splits a text file into lines without their line ends. A line ends at CR LF (or a
// lone LF or CR, which hand-edited files have); the last line needs none, and a line
// end at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads OptionsFilePath of the current mod into `lines`, or warns and leaves them as
// they were when the file is missing. Returns true when the lines were replaced.
bool ReadOptionsFile(const Globals& g, Host& host, std::vector<std::string>& lines);

}  // namespace vornak
