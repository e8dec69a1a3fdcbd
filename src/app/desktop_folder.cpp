#include "app/desktop_folder.h"

#include <chrono>
#include <cstdlib>

#include "gui/sim_folder_dialog.h"
#include "gui/sim_folder_store.h"
#include "loader/sim_folder.h"

namespace vornak {

std::string DesktopSimFolder(const std::string& given, bool choose_again, const std::string& program_folder,
                             Host& host) {
  SimFolderStore store;
  if (!given.empty() && HoldsSimulatorLayout(given)) store.Remember(given);
  if (!choose_again) {
    const std::string known = ChooseSimFolder(given, program_folder, store.Remembered());
    if (!known.empty()) return known;
  }
  using namespace std::chrono_literals;
  const auto proposals =
      FindSimulatorFolders(WineDriveRoots(std::getenv("WINEPREFIX"), std::getenv("HOME")), 4, 1000ms);
  const auto chosen = AskSimFolder(host, proposals);
  if (!chosen) return {};
  store.Remember(*chosen);
  return *chosen;
}

}  // namespace vornak
