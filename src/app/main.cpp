#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "list") return vornak::RunList({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "install") return vornak::RunInstall({args.begin() + 1, args.end()});

  std::string sim_folder;
  if (!vornak::TakeSimFolder(args, sim_folder)) return vornak::kUsageError;
  if (!args.empty()) {
    std::cerr << "vornak: unknown argument \"" << args[0] << "\"\n"
              << "usage: vornak [--sim-folder DIR]\n"
              << "       vornak list [--sim-folder DIR]\n"
              << "       vornak install --mod M --car C [--delete-exe] [--dry-run] [--sim-folder DIR]\n";
    return vornak::kUsageError;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  return vornak::RunDesktop(vornak::ResolveProgramFolder(sim_folder));
}
