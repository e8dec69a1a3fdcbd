#include "app/cli.h"
#include "app/program_modules.h"

int main(int argc, char** argv) {
  const vornak::CommandLine command = vornak::RunCommandLine(argc, argv);
  if (!command.run_desktop) return command.status;
  return vornak::RunWindowProgram(argc, argv, command.sim_folder.c_str(), command.choose_sim_folder);
}
