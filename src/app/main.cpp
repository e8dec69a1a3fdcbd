#include "app/cli.h"
#include "app/cli_output.h"
#include "app/program_modules.h"

int main(int argc, char** argv) {
  vornak::CommandLine command;
  {
    // For every subcommand, --help and --version: whether their report arrived.
    vornak::StandardOutput out;
    command = vornak::RunCommandLine(argc, argv);
    if (!command.run_desktop) return out.Finish(command.status, command.failed_status);
  }  // std::cout is stdio's again for the window program
  return vornak::RunWindowProgram(argc, argv, command.sim_folder.c_str(), command.choose_sim_folder);
}
