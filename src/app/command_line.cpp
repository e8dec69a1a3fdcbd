#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "app/cli.h"
#include "platform/file_system.h"
#include "version.h"

namespace vornak {
namespace {

std::string VersionText() {
  return "vornak " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

CLI::Option* AddSimFolder(CLI::App& app, std::string& folder) {
  const CLI::Validator is_folder(
      [](std::string& dir) { return DirectoryExists(dir) ? std::string() : "\"" + dir + "\" is not a folder"; },
      "");
  return app.add_option("--sim-folder", folder, "the simulator's folder (default: the program's own folder)")
      ->check(is_folder)
      ->type_name("DIR");
}

}  // namespace

CommandLine RunCommandLine(int argc, char** argv) {
  CommandLine result;
  CLI::App app("Sets up, previews and installs the engine sounds of the simulator's cars.\n"
               "Without a subcommand it opens the Loader window.",
               "vornak");
  app.set_version_flag("--version", VersionText());
  AddSimFolder(app, result.sim_folder);
  app.add_flag("--choose-sim-folder", result.choose_sim_folder,
               "ask for the simulator's folder again and remember the new choice");

  CLI::App* list = app.add_subcommand("list", "print every car of the catalog and whether its profile exists");
  AddSimFolder(*list, result.sim_folder);

  InstallArgs install_args;
  CLI::App* install = app.add_subcommand("install", "install a car's sounds as the Loader's \"Save Sounds\" would");
  install->add_option("--mod", install_args.mod, "mod number (the first column of vornak list)")
      ->required()
      ->type_name("M");
  install->add_option("--car", install_args.car, "car number within the mod")->required()->type_name("C");
  install->add_flag("--delete-exe", install_args.delete_exe,
                    "first delete the mod's executable, as \"Save Sounds and Delete Mod Exe\"");
  install->add_flag("--dry-run", install_args.dry_run, "change nothing; show every copy, write and patch");
  AddSimFolder(*install, install_args.sim_folder);
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::ParseError& e) {
    CLI::App* failed = install->parsed() ? install : list->parsed() ? list : &app;
    const std::string name = failed == &app ? "vornak" : "vornak " + failed->get_name();
    std::cerr << name << ": " << Printable(e.what(), true) << "\n\n" << failed->help(failed == &app ? "" : "vornak");
    result.status = kUsageError;
    return result;
  }

  try {
    if (list->parsed()) {
      result.status = RunList(result.sim_folder);
    } else if (install->parsed()) {
      result.status = RunInstall(install_args);
    } else {
      result.run_desktop = true;
    }
  } catch (const NoSimFolder& none) {
    std::cerr << "vornak: " << none.what() << "\n";
    result.status = kUsageError;
  } catch (const std::bad_alloc&) {
    // Not an abort without a word: the install itself says what it changed before this.
    std::cout.flush();
    std::cerr << "vornak: there is not enough memory to go on.\n";
    result.status = 1;
  }
  return result;
}

}  // namespace vornak
