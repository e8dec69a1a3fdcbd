#include <exception>
#include <iostream>

#include "app/cli.h"
#include "app/cli_output.h"
#include "app/program_modules.h"

int main(int argc, char** argv) {
  // Whatever goes wrong ends the run with a line saying so and status 1, never through
  // std::terminate's abort; a subcommand's own failures end before this, with their status.
  try {
    vornak::CommandLine command;
    {
      // For every subcommand, --help and --version: whether their report arrived.
      vornak::StandardOutput out;
      command = vornak::RunCommandLine(argc, argv);
      if (!command.run_desktop) return out.Finish(command.status, command.failed_status, command.voice);
    }  // std::cout is stdio's again for the window program
    return vornak::RunWindowProgram(argc, argv, command.sim_folder.c_str(), command.choose_sim_folder);
  } catch (const std::exception& failure) {
    std::cerr << "vornak: " << vornak::Printable(failure.what(), true) << "\n";
  } catch (...) {
    std::cerr << "vornak: an unexpected failure ended the program.\n";
  }
  return 1;
}
