// Renders the Loader's "Restore a Backup" dialog for the first car of a simulator folder
// (after installs that made backups of it) and saves it as a PNG:
//   restore_shot SIM_FOLDER OUT.png
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/program.h"
#include "backends/sdl_controllers.h"
#include "gui/qt_host.h"
#include "gui/restore_dialog.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: restore_shot SIM_FOLDER OUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  vornak::QtHost host;
  vornak::SdlControllers controllers;
  // Nothing plays while the Loader is only looked at: the bank needs no device.
  vornak::Program program(host, {}, controllers, argv[1]);
  vornak::LoaderWindow& window = program.main_window;
  window.FormLoad();
  window.ShowCentred();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 1;
  auto* car = window.findChild<QRadioButton*>("Option1_0");
  auto* restore = window.findChild<QPushButton*>("CmdRestore");
  if (!car || !restore) return 1;
  car->click();

  bool saved = false;
  window.OnRestoreDialog = [&](vornak::RestoreDialog& dialog) {
    // Once the dialog is up, as the user sees it: grab it, then close it.
    QTimer::singleShot(0, &dialog, [&] {
      QApplication::processEvents();
      saved = dialog.grab().save(argv[2]);
      dialog.reject();
    });
  };
  restore->click();
  std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
  return saved ? 0 : 1;
}
