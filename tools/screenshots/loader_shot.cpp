// Renders the Loader window on a simulator folder and saves it as a PNG:
//   loader_shot SIM_FOLDER OUT.png [MOD]
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "loader/loader.h"
#include "gui/loader_window.h"
#include "gui/qt_host.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: loader_shot SIM_FOLDER OUT.png [MOD]\n");
    return 2;
  }
  QApplication app(argc, argv);
  vornak::QtHost host;
  vornak::Globals g;
  g.ProgramFolder = argv[1];
  vornak::Loader loader(g, host);
  vornak::LoaderWindow window(loader, host);
  window.FormLoad();
  if (argc == 4) {
    loader.SelectModEntry(std::atoi(argv[3]));
    window.Sync();
  }
  window.ShowCentred();
  QApplication::processEvents();
  const bool saved = window.grab().save(argv[2]);
  std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
  return saved ? 0 : 1;
}
