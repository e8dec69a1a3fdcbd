#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "app/cli.h"
#include "app/cli_render.h"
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

// The car a subcommand works on: both required, as vornak list numbers them.
void AddCar(CLI::App& app, std::string& mod, std::string& car) {
  app.add_option("--mod", mod, "mod number (the first column of vornak list)")->required()->type_name("M");
  app.add_option("--car", car, "car number within the mod")->required()->type_name("C");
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
  AddCar(*install, install_args.mod, install_args.car);
  install->add_flag("--delete-exe", install_args.delete_exe,
                    "first delete the mod's executable, as \"Save Sounds and Delete Mod Exe\"");
  install->add_flag("--dry-run", install_args.dry_run, "change nothing; show every copy, write and patch");
  install->add_option("--keep-backups", install_args.keep_backups,
                      "backups of each car kept in vornak-backups after this install's own (default 20)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  AddSimFolder(*install, install_args.sim_folder);

  RestoreArgs restore_args;
  CLI::App* restore = app.add_subcommand(
      "restore", "bring back a car's files as its latest backup (or the one named) holds them, backing up today's first");
  AddCar(*restore, restore_args.mod, restore_args.car);
  restore->add_option("--backup", restore_args.backup_id, "the backup to restore (the first column of vornak backups)")
      ->type_name("ID");
  restore->add_flag("--dry-run", restore_args.dry_run, "change nothing; show which files would be restored or removed");
  AddSimFolder(*restore, restore_args.sim_folder);

  BackupsArgs backups_args;
  CLI::App* backups = app.add_subcommand("backups", "list the backups the installs and restores made, newest first");
  CLI::Option* backups_mod =
      backups->add_option("--mod", backups_args.mod, "only this mod's car (with --car)")->type_name("M");
  CLI::Option* backups_car = backups->add_option("--car", backups_args.car, "only this car (with --mod)")->type_name("C");
  backups_mod->needs(backups_car);
  backups_car->needs(backups_mod);
  AddSimFolder(*backups, backups_args.sim_folder);
  RenderArgs render_args;
  CLI::App* render = app.add_subcommand(
      "render", "render a car's engine sound across its speed range to a WAV file, as the Editor's Slider Play plays it");
  AddCar(*render, render_args.mod, render_args.car);
  render->add_option("--out", render_args.out, "the WAV file to write (16-bit PCM stereo)")->required()->type_name("FILE");
  render->add_option("--from", render_args.from_rpm, "engine speed at the start (default: the slider's lowest)")
      ->type_name("RPM");
  render->add_option("--to", render_args.to_rpm, "engine speed at the end (default: the slider's highest)")
      ->type_name("RPM");
  render->add_option("--seconds", render_args.seconds, "length of the sweep (default 10)")
      ->check(CLI::PositiveNumber)
      ->type_name("S");
  render->add_option("--throttle", render_args.throttle, "on or off throttle throughout (default on)")
      ->check(CLI::IsMember({"on", "off"}))
      ->type_name("on|off");
  render->add_option("--rate", render_args.rate, "sample rate of the file (default 48000)")
      ->check(CLI::Range(8000, 192000))
      ->type_name("HZ");
  render->add_option("--threads", render_args.threads, "mixing threads (default: one per slot heard, up to the cores)")
      ->check(CLI::NonNegativeNumber)
      ->type_name("N");
  AddSimFolder(*render, render_args.sim_folder);

  CheckArgs check_args;
  CLI::App* check = app.add_subcommand(
      "check", "check a car's seven recordings: format, length, peak, DC offset, loop seam and clipping");
  AddCar(*check, check_args.mod, check_args.car);
  AddSimFolder(*check, check_args.sim_folder);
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
    CLI::App* failed = install->parsed()   ? install
                       : restore->parsed() ? restore
                       : backups->parsed() ? backups
                       : render->parsed() ? render
                       : check->parsed()  ? check
                       : list->parsed()   ? list
                                          : &app;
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
    } else if (restore->parsed()) {
      result.status = RunRestore(restore_args);
    } else if (backups->parsed()) {
      result.status = RunBackups(backups_args);
    } else if (render->parsed()) {
      result.status = RunRender(render_args);
    } else if (check->parsed()) {
      result.status = RunCheck(check_args);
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
