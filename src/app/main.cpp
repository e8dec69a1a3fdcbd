#include <QApplication>
#include <iostream>
#include <string>

#include "app/cli.h"
#include "app/desktop.h"
#include "app/desktop_folder.h"
#include "gui/qt_host.h"
#include "platform/file_system.h"
#include "platform/identity.h"

int main(int argc, char** argv) {
  const vornak::CommandLine command = vornak::RunCommandLine(argc, argv);
  if (!command.run_desktop) return command.status;

  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  vornak::QtHost host;
  const std::string folder =
      vornak::DesktopSimFolder(command.sim_folder, command.choose_sim_folder, vornak::ExecutableFolder(), host);
  if (folder.empty()) return 0;  // the user cancelled the folder dialog
  std::string entered;
  try {
    entered = vornak::EnterSimFolder(folder);
  } catch (const vornak::IdentityRefused& refused) {
    const std::string text = std::string(refused.what()) + ". Nothing was done.";
    std::cerr << "vornak: " << vornak::Printable(text, true) << "\n";
    host.ShowMessage("Vornak " + text, vornak::Icon::Error, vornak::kDefaultTitle);
    return 1;
  }
  return vornak::RunDesktop(entered);
}
