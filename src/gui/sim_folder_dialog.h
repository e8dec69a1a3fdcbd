#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vornak {

inline constexpr const char* kSimFolderCaption = "Choose the simulator's folder";
inline constexpr const char* kNotASimFolder =
    "This folder does not hold the simulator's layout (a \"sound/QELTA\" folder and a \"Mods/JEX+\" "
    "folder). Choose the folder the simulator is installed in.";

// Asks for the simulator's folder with Qt's folder dialog, opened on the first of
// `proposals` (folders found under the usual Wine prefixes) with all of them in its
// side bar, until the user chooses a folder that holds the simulator's layout (a
// message box says why another choice is refused) or cancels (nullopt).
std::optional<std::string> AskSimFolder(Host& host, const std::vector<std::string>& proposals);

}  // namespace vornak
