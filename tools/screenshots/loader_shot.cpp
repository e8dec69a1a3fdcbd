// Renders the Loader window on a simulator folder and saves it as a PNG; with "restore",
// the "Restore a Backup" dialog of the first car instead (after installs that made
// backups of it); with "import ARCHIVE", the import's list of changes for the second car:
//   loader_shot SIM_FOLDER OUT.png [MOD | restore | import ARCHIVE]
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "backends/sdl_controllers.h"
#include "gui/qt_host.h"
#include "gui/import_dialog.h"
#include "gui/restore_dialog.h"

namespace {

// Presses "Restore…" for the first car and grabs the dialog as the user sees it.
bool SaveRestoreDialog(vornak::LoaderWindow& window, const char* out) {
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return false;
  auto* car = window.findChild<QRadioButton*>("Option1_0");
  auto* restore = window.findChild<QPushButton*>("CmdRestore");
  if (!car || !restore) return false;
  car->click();
  bool saved = false;
  window.OnRestoreDialog = [&](vornak::RestoreDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      QApplication::processEvents();
      saved = dialog.grab().save(out);
      dialog.reject();
    });
  };
  restore->click();
  return saved;
}

// Imports `archive` onto the second car and grabs the list of changes as the user sees it.
bool SaveImportDialog(vornak::Program& program, const char* archive, const char* out) {
  vornak::LoaderWindow& window = program.main_window;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return false;
  auto* car = window.findChild<QRadioButton*>("Option1_1");
  if (!car) return false;
  car->click();
  bool saved = false;
  window.OnImportDialog = [&](vornak::ImportDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      QApplication::processEvents();
      saved = dialog.grab().save(out);
      dialog.reject();
    });
  };
  program.ImportSoundSet(archive);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  const bool import = argc == 5 && std::string(argv[3]) == "import";
  if (argc != 3 && argc != 4 && !import) {
    std::fprintf(stderr, "usage: loader_shot SIM_FOLDER OUT.png [MOD | restore | import ARCHIVE]\n");
    return 2;
  }
  const bool restore = argc == 4 && std::string(argv[3]) == "restore";
  QApplication app(argc, argv);
  vornak::QtHost host;
  vornak::SdlControllers controllers;
  // Nothing plays while the Loader is only looked at: the bank needs no device.
  vornak::Program program(host, {}, controllers, argv[1]);
  vornak::LoaderWindow& window = program.main_window;
  window.FormLoad();
  if (argc == 4 && !restore) {
    program.loader.SelectModEntry(std::atoi(argv[3]));
    window.Sync();
  }
  window.ShowCentred();
  QApplication::processEvents();
  const bool saved = import    ? SaveImportDialog(program, argv[4], argv[2])
                     : restore ? SaveRestoreDialog(window, argv[2])
                               : window.grab().save(argv[2]);
  std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
  return saved ? 0 : 1;
}
