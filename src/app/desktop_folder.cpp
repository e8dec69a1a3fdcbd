#include "app/desktop_folder.h"

#include <cstdlib>

#include "gui/sim_folder_dialog.h"
#include "loader/sim_folder.h"
#include "loader/sim_folder_store.h"
#include "platform/failure.h"

namespace vornak {
namespace {

// A folder that cannot be remembered still serves this run; the user is told why it
// will be asked for again.
void Remember(SimFolderStore& store, const std::string& folder, Host& host) {
  try {
    store.Remember(folder);
  } catch (const Failure& failure) {
    host.ShowMessage(
        Sentence("The simulator's folder could not be remembered for the next start: " + std::string(failure.what())),
        Icon::Warning, kSimFolderCaption);
  }
}

// A clause of the folder rules as a sentence of its own.
std::string CapitalSentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return Sentence(std::move(text));
}

}  // namespace

std::string DesktopSimFolder(const std::string& given, bool choose_again, const std::string& program_folder,
                             Host& host) {
  SimFolderStore store;
  std::string note;
  if (!given.empty()) {
    // Remembered as a whole path: "demo-sim" or "." would name another folder tomorrow.
    const std::string folder = AbsoluteFolder(given);
    if (HoldsSimulatorLayout(folder)) {
      Remember(store, folder, host);
      if (!choose_again) return folder;
    } else {
      note = CapitalSentence(NotASimFolderText(given));
    }
  } else if (!choose_again) {
    std::string remembered, unreadable;
    try {
      remembered = store.Remembered();
    } catch (const Failure& failure) {
      unreadable = failure.what();
    }
    const SimFolderChoice known = ChooseSimFolder("", program_folder, CurrentFolder(), remembered);
    if (!known.folder.empty()) return known.folder;
    if (!known.remembered_gone.empty()) note = CapitalSentence(RememberedFolderGoneText(known.remembered_gone));
    if (!unreadable.empty()) note = CapitalSentence(unreadable + ", so the folder remembered from last time is unknown");
  }
  const SimFolderSearch search = FindSimulatorFolders(
      SimulatorSearchRoots(std::getenv("WINEPREFIX"), std::getenv("HOME"), std::getenv("XDG_DATA_HOME")));
  const auto chosen = AskSimFolder(host, search, note);
  if (!chosen) return {};
  Remember(store, *chosen, host);
  return *chosen;
}

}  // namespace vornak
