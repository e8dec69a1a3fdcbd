#pragma once
#include <optional>
#include <string>
#include <vector>

#include "loader/sim_folder.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kSimFolderCaption = "Choose the simulator's folder";
inline constexpr const char* kNotASimFolder =
    "This folder does not hold the simulator's layout (a \"sound/QELTA\" folder and a \"Mods/JEX+\" "
    "folder). Choose the folder the simulator is installed in.";
inline constexpr const char* kFoundInstallations =
    "Simulator installations found in the Wine, Steam, Lutris and Bottles prefixes (each holds "
    "\"sound/QELTA\" and \"Mods/JEX+\"):";
inline constexpr const char* kNoInstallationFound =
    "No simulator installation was found in the Wine, Steam, Lutris and Bottles prefixes. Browse to "
    "the folder the simulator is installed in: it holds \"sound/QELTA\" and \"Mods/JEX+\".";
inline constexpr const char* kNoInstallationFoundBeforeTheStop =
    "No simulator installation was found in the folders it looked in. Browse to the folder the "
    "simulator is installed in: it holds \"sound/QELTA\" and \"Mods/JEX+\".";

// Asks for the simulator's folder: a list of the installations `search` found (each by its
// whole path, a long one cut in the middle so that both its prefix and
// the simulator's own folder show, and whole in its tooltip; the first one selected, arrows move, Return chooses), what stopped the search
// when it stopped before it had looked everywhere, and Browse…, which
// opens Qt's folder dialog until the user picks a folder that holds the simulator's layout
// (a message box says why another choice is refused) or goes back. `note`, when set, is
// shown above the list (why the dialog is asked again). nullopt when the user cancels.
std::optional<std::string> AskSimFolder(Host& host, const SimFolderSearch& search, const std::string& note = "");

}  // namespace vornak
