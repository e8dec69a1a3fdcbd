// Renders the Loader window on a simulator folder and saves it as a PNG:
//   loader_shot SIM_FOLDER OUT.png [MOD]
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "backends/sdl_controllers.h"
#include "gui/qt_host.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: loader_shot SIM_FOLDER OUT.png [MOD]\n");
    return 2;
  }
  QApplication app(argc, argv);
  vornak::QtHost host;
  vornak::SdlControllers controllers;
  // Nothing plays while the Loader is only looked at: the bank needs no device.
  vornak::Program program(host, {}, controllers, argv[1]);
  vornak::LoaderWindow& window = program.main_window;
  window.FormLoad();
  if (argc == 4) {
    program.loader.SelectModEntry(std::atoi(argv[3]));
    window.Sync();
  }
  window.ShowCentred();
  QApplication::processEvents();
  const bool saved = window.grab().save(argv[2]);
  std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
  return saved ? 0 : 1;
}
