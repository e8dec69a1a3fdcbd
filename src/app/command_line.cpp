#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <new>

#include "app/cli.h"
#include "app/cli_render.h"
#include "platform/file_system.h"
#include "platform/identity.h"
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

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

CommandLine RunCommandLine(int argc, char** argv) {
  CommandLine result;
  CLI::App app("Sets up, previews and installs the engine sounds of the simulator's cars.\n"
               "Without a subcommand it opens the Loader window.",
               "vornak");
  app.set_version_flag("--version", VersionText());
  // Before the subcommand it means what it means after it; the window program's too.
  CLI::Option* folder_before = AddSimFolder(app, result.sim_folder);
  app.add_flag("--choose-sim-folder", result.choose_sim_folder,
               "ask for the simulator's folder again and remember the new choice");

  CLI::App* list = app.add_subcommand("list", "print every car of the catalog and whether its profile exists");
  std::string list_folder;
  CLI::Option* list_folder_option = AddSimFolder(*list, list_folder);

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
  CLI::Option* install_folder_option = AddSimFolder(*install, install_args.sim_folder);

  RestoreArgs restore_args;
  CLI::App* restore = app.add_subcommand(
      "restore", "bring back a car's files as its latest backup (or the one named) holds them, backing up today's first");
  AddCar(*restore, restore_args.mod, restore_args.car);
  restore->add_option("--backup", restore_args.backup_id, "the backup to restore (the first column of vornak backups)")
      ->type_name("ID");
  restore->add_flag("--dry-run", restore_args.dry_run, "change nothing; show which files would be restored or removed");
  CLI::Option* restore_folder_option = AddSimFolder(*restore, restore_args.sim_folder);

  BackupsArgs backups_args;
  CLI::App* backups = app.add_subcommand("backups", "list the backups the installs and restores made, newest first");
  CLI::Option* backups_mod =
      backups->add_option("--mod", backups_args.mod, "only this mod's car (with --car)")->type_name("M");
  CLI::Option* backups_car = backups->add_option("--car", backups_args.car, "only this car (with --mod)")->type_name("C");
  backups_mod->needs(backups_car);
  backups_car->needs(backups_mod);
  CLI::Option* backups_folder_option = AddSimFolder(*backups, backups_args.sim_folder);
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
  CLI::Option* render_folder_option = AddSimFolder(*render, render_args.sim_folder);

  CheckArgs check_args;
  CLI::App* check = app.add_subcommand(
      "check", "check a car's seven recordings: format, length, peak, DC offset, loop seam and clipping");
  AddCar(*check, check_args.mod, check_args.car);
  CLI::Option* check_folder_option = AddSimFolder(*check, check_args.sim_folder);
  app.require_subcommand(0, 1);

  struct Subcommand {
    CLI::App* app;
    CLI::Option* folder_option;
    std::string* folder;
  };
  const Subcommand subcommands[] = {{list, list_folder_option, &list_folder},
                                    {install, install_folder_option, &install_args.sim_folder},
                                    {restore, restore_folder_option, &restore_args.sim_folder},
                                    {backups, backups_folder_option, &backups_args.sim_folder},
                                    {render, render_folder_option, &render_args.sim_folder},
                                    {check, check_folder_option, &check_args.sim_folder}};
  const Subcommand* chosen = nullptr;
  const auto usage_error = [&](const std::string& message) {
    CLI::App* failed = chosen ? chosen->app : &app;
    const std::string name = failed == &app ? "vornak" : "vornak " + failed->get_name();
    std::cerr << name << ": " << Printable(message, true) << "\n\n" << failed->help(failed == &app ? "" : "vornak");
    result.status = kUsageError;
    return result;
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::ParseError& e) {
    for (const Subcommand& s : subcommands)
      if (s.app->parsed()) chosen = &s;
    return usage_error(e.what());
  }
  for (const Subcommand& s : subcommands)
    if (s.app->parsed()) chosen = &s;

  if (chosen && folder_before->count() > 0) {
    // Two different folders is a slip of the user's, not a choice for us to make.
    if (chosen->folder_option->count() > 0 && !SameFolder(result.sim_folder, *chosen->folder))
      return usage_error("--sim-folder names two folders: \"" + result.sim_folder + "\" before " +
                         chosen->app->get_name() + " and \"" + *chosen->folder + "\" after it; give one");
    if (chosen->folder_option->count() == 0) *chosen->folder = result.sim_folder;
  }

  try {
    // Once, before the subcommand reads anything there: it may change who the process is.
    if (chosen) *chosen->folder = EnterSimFolder(*chosen->folder);
    if (list->parsed()) {
      result.status = RunList(list_folder);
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
  } catch (const IdentityRefused& refused) {
    std::cerr << "vornak: " << Printable(refused.what(), true) << ". Nothing was done.\n";
    result.status = 1;
  } catch (const std::bad_alloc&) {
    // Not an abort without a word: the install itself says what it changed before this.
    std::cout.flush();
    std::cerr << "vornak: there is not enough memory to go on.\n";
    result.status = 1;
  }
  return result;
}

}  // namespace vornak
