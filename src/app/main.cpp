#include <QApplication>

#include "app/cli.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
  const vornak::CommandLine command = vornak::RunCommandLine(argc, argv);
  if (!command.run_desktop) return command.status;

  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  return vornak::RunDesktop(vornak::ResolveProgramFolder(command.sim_folder));
}
