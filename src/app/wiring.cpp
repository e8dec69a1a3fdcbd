#include "app/wiring.h"

#include <QApplication>

#include "loader/globals.h"
#include "loader/install.h"
#include "loader/loader.h"
#include "loader/loader_window.h"
#include "platform/qt_host.h"

namespace vornak {

int RunDesktop(const std::string& program_folder) {
  QtHost host;
  Globals g;
  g.ProgramFolder = program_folder;
  Loader loader(g, host);
  Main main_window(loader, host);
  main_window.OnSave = [&loader] { SaveClick(loader); };
  main_window.OnDeleteSave = [&loader] { DeleteSaveClick(loader); };
  main_window.FormLoad();
  main_window.ShowCentred();
  return QApplication::exec();
}

}  // namespace vornak
