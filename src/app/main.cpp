#include <QApplication>

#include "app/cli.h"
#include "app/desktop_folder.h"
#include "app/wiring.h"
#include "gui/qt_host.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  const vornak::CommandLine command = vornak::RunCommandLine(argc, argv);
  if (!command.run_desktop) return command.status;

  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  vornak::QtHost host;
  const std::string folder =
      vornak::DesktopSimFolder(command.sim_folder, command.choose_sim_folder, vornak::ExecutableFolder(), host);
  if (folder.empty()) return 0;  // the user cancelled the folder dialog
  return vornak::RunDesktop(vornak::ResolveProgramFolder(folder));
}
