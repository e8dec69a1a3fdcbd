// The command line: each subcommand's options as CLI11 reads them, and the dispatch that
// runs the one named.
#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <vector>

#include "app/cli.h"
#include "app/cli_check.h"
#include "app/cli_install.h"
#include "app/cli_list.h"
#include "app/cli_render.h"
#include "app/cli_restore.h"
#include "app/program_modules.h"
#include "loader/install.h"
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
      [](std::string& dir) { return DirectoryExists(dir) ? std::string() : "\"" + dir + "\" is not a folder"; }, "");
  return app
      .add_option("--sim-folder", folder,
                  "the simulator's folder (default: the program's own folder when it holds the simulator's layout, "
                  "else the current folder when it does, else the folder the window program remembered)")
      ->check(is_folder)
      ->type_name("DIR");
}

// The car a subcommand works on: both required, as vornak list numbers them. ParseCar
// checks them once the subcommand runs, so a usage error names the catalog's range.
void AddCar(CLI::App& app, std::string& mod, std::string& car) {
  app.add_option("--mod", mod, "mod number (the first column of vornak list)")->required()->type_name("M");
  app.add_option("--car", car, "car number within the mod")->required()->type_name("C");
}

int WholeNumber(const std::string& option, const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw UsageFailure(option + ": \"" + text + "\" is not a whole number");
  return value;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// A subcommand as the dispatch sees it: its CLI11 app, its own --sim-folder, what runs it
// and the usage line printed under a UsageFailure of its own ("" for none).
struct Subcommand {
  CLI::App* app = nullptr;
  CLI::Option* folder_option = nullptr;
  std::string* folder = nullptr;
  std::function<int()> run;
  std::string usage;
};

// What the subcommands' options are read into; it outlives the dispatch.
struct Arguments {
  std::string list_folder;
  InstallArgs install;
  RestoreArgs restore;
  BackupsArgs backups;
  RenderArgs render;
  CheckArgs check;
};

Subcommand DefineList(CLI::App& app, std::string& folder) {
  CLI::App* list = app.add_subcommand("list", "print every car of the catalog and whether its profile exists");
  return {list, AddSimFolder(*list, folder), &folder, [&folder] { return RunList(folder); }, ""};
}

Subcommand DefineInstall(CLI::App& app, InstallArgs& args) {
  CLI::App* install = app.add_subcommand("install", "install a car's sounds as the Loader's \"Save Sounds\" would");
  AddCar(*install, args.mod, args.car);
  install->add_flag("--delete-exe", args.delete_exe,
                    "first delete the mod's executable, as \"Save Sounds and Delete Mod Exe\"");
  install->add_flag("--dry-run", args.dry_run, "change nothing; show every copy, write and patch");
  install
      ->add_option("--keep-backups", args.keep_backups,
                   "backups of each car kept in vornak-backups after this install's own (default " +
                       std::to_string(kKeepBackups) + ")")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  return {install, AddSimFolder(*install, args.sim_folder), &args.sim_folder, [&args] { return RunInstall(args); },
          "usage: vornak install --mod M --car C [--delete-exe] [--dry-run] [--keep-backups N] [--sim-folder DIR]\n"};
}

Subcommand DefineRestore(CLI::App& app, RestoreArgs& args) {
  CLI::App* restore = app.add_subcommand(
      "restore",
      "bring back a car's files as its latest backup (or the one named) holds them, backing up today's first");
  AddCar(*restore, args.mod, args.car);
  restore->add_option("--backup", args.backup_id, "the backup to restore (the first column of vornak backups)")
      ->type_name("ID");
  restore->add_flag("--dry-run", args.dry_run, "change nothing; show which files would be restored or removed");
  return {restore, AddSimFolder(*restore, args.sim_folder), &args.sim_folder, [&args] { return RunRestore(args); },
          "usage: vornak restore --mod M --car C [--backup ID] [--dry-run] [--sim-folder DIR]\n"};
}

Subcommand DefineBackups(CLI::App& app, BackupsArgs& args) {
  CLI::App* backups = app.add_subcommand("backups", "list the backups the installs and restores made, newest first");
  CLI::Option* mod = backups->add_option("--mod", args.mod, "only this mod's car (with --car)")->type_name("M");
  CLI::Option* car = backups->add_option("--car", args.car, "only this car (with --mod)")->type_name("C");
  mod->needs(car);
  car->needs(mod);
  return {backups, AddSimFolder(*backups, args.sim_folder), &args.sim_folder, [&args] { return RunBackups(args); },
          "usage: vornak backups [--mod M --car C] [--sim-folder DIR]\n"};
}

Subcommand DefineRender(CLI::App& app, RenderArgs& args) {
  CLI::App* render = app.add_subcommand(
      "render",
      "render a car's engine sound across its speed range to a WAV file, as the Editor's Slider Play plays it");
  AddCar(*render, args.mod, args.car);
  render->add_option("--out", args.out, "the WAV file to write (16-bit PCM stereo)")->required()->type_name("FILE");
  render->add_option("--from", args.from_rpm, "engine speed at the start (default: the slider's lowest)")
      ->type_name("RPM");
  render->add_option("--to", args.to_rpm, "engine speed at the end (default: the slider's highest)")->type_name("RPM");
  render->add_option("--seconds", args.seconds, "length of the sweep (default 10)")
      ->check(CLI::PositiveNumber)
      ->type_name("S");
  render->add_option("--throttle", args.throttle, "on or off throttle throughout (default on)")
      ->check(CLI::IsMember({"on", "off"}))
      ->type_name("on|off");
  render->add_option("--rate", args.rate, "sample rate of the file (default 48000)")
      ->check(CLI::Range(8000, 192000))
      ->type_name("HZ");
  render->add_option("--threads", args.threads, "mixing threads (default: one per slot heard, up to the cores)")
      ->check(CLI::NonNegativeNumber)
      ->type_name("N");
  return {render, AddSimFolder(*render, args.sim_folder), &args.sim_folder, [&args] { return Media().render(args); }, ""};
}

Subcommand DefineCheck(CLI::App& app, CheckArgs& args) {
  CLI::App* check = app.add_subcommand(
      "check", "check a car's seven recordings: format, length, peak, loudness, DC offset, loop seam and clipping");
  AddCar(*check, args.mod, args.car);
  return {check, AddSimFolder(*check, args.sim_folder), &args.sim_folder, [&args] { return Media().check(args); }, ""};
}

// The subcommand CLI11 parsed, or null for none (the window program).
const Subcommand* Chosen(const std::vector<Subcommand>& subcommands) {
  const Subcommand* chosen = nullptr;
  for (const Subcommand& s : subcommands)
    if (s.app->parsed()) chosen = &s;
  return chosen;
}

// Runs the chosen subcommand in its simulator folder; the status it ends with.
int Dispatch(const Subcommand& chosen) {
  try {
    // Once, before the subcommand reads anything there: it may change who the process is.
    *chosen.folder = EnterSimFolder(*chosen.folder);
    return chosen.run();
  } catch (const UsageFailure& usage) {
    std::cerr << "vornak " << chosen.app->get_name() << ": " << Printable(usage.what()) << "\n" << chosen.usage;
    return kUsageError;
  } catch (const NoSimFolder& none) {
    std::cerr << "vornak: " << Printable(none.what()) << "\n";
    return none.Status();
  } catch (const IdentityRefused& refused) {
    std::cerr << "vornak: " << Printable(refused.what(), true) << ". Nothing was done.\n";
    return 1;
  } catch (const std::bad_alloc&) {
    // Not an abort without a word: the install itself says what it changed before this.
    std::cout.flush();
    std::cerr << "vornak: there is not enough memory to go on.\n";
    return 1;
  }
}

}  // namespace

CarChoice ParseCar(const std::string& mod_text, const std::string& car_text) {
  const int mod = WholeNumber("--mod", mod_text);
  const int car = WholeNumber("--car", car_text);
  if (mod < 0 || mod >= kModCount) throw UsageFailure("--mod must be 0 to " + std::to_string(kModCount - 1));
  if (car < 0 || car >= CarCount(mod))
    throw UsageFailure("mod " + std::to_string(mod) + " has cars 0 to " + std::to_string(CarCount(mod) - 1));
  return {mod, car};
}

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

  Arguments args;
  const std::vector<Subcommand> subcommands = {DefineList(app, args.list_folder), DefineInstall(app, args.install),
                                               DefineRestore(app, args.restore),  DefineBackups(app, args.backups),
                                               DefineRender(app, args.render),    DefineCheck(app, args.check)};
  app.require_subcommand(0, 1);

  const auto usage_error = [&](const Subcommand* chosen, const std::string& message) {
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
    return usage_error(Chosen(subcommands), e.what());
  }

  const Subcommand* chosen = Chosen(subcommands);
  if (!chosen) {
    result.run_desktop = true;
    return result;
  }
  if (folder_before->count() > 0) {
    // Two different folders is a slip of the user's, not a choice for us to make.
    if (chosen->folder_option->count() > 0 && !SameFolder(result.sim_folder, *chosen->folder))
      return usage_error(chosen, "--sim-folder names two folders: \"" + result.sim_folder + "\" before " +
                                     chosen->app->get_name() + " and \"" + *chosen->folder + "\" after it; give one");
    if (chosen->folder_option->count() == 0) *chosen->folder = result.sim_folder;
  }
  result.status = Dispatch(*chosen);
  return result;
}

}  // namespace vornak
