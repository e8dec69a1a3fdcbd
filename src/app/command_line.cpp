// The command line: each subcommand's options as CLI11 reads them, and the dispatch that
// runs the one named.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "app/cli.h"
#include "app/cli_check.h"
#include "app/cli_export.h"
#include "app/cli_import.h"
#include "app/cli_install.h"
#include "app/cli_list.h"
#include "app/cli_render.h"
#include "app/cli_restore.h"
#include "app/program_modules.h"
#include "app/stderr_host.h"
#include "loader/folder_change.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/identity.h"
#include "version.h"

namespace vornak {
namespace {

std::string VersionText() {
  return "vornak " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

// What each option takes, in the words of its usage errors ("--out: needs a value: ...").
using Takes = std::map<const CLI::Option*, std::string>;

// A CLI11 check in our own words: `why_not` gives "" for a value the option takes, else
// the reason, which the usage error prints after the option's name. No description, so
// that the help shows the plain metavariable and says the range in prose.
CLI::Validator Check(std::function<std::string(const std::string&)> why_not) {
  return CLI::Validator([why_not = std::move(why_not)](std::string& value) { return why_not(value); }, "");
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Plain(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A whole number from `least` to `most` (no upper bound when `most` is unset).
CLI::Validator WholeNumberCheck(long long least, std::optional<long long> most) {
  return Check([least, most](const std::string& text) -> std::string {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
      return Quote(text) + " is not a whole number";
    if (ec == std::errc() && value >= least && (!most || value <= *most)) return "";
    return "must be " + std::to_string(least) + (most ? " to " + std::to_string(*most) : " or more");
  });
}

// A finite number, more than `above` and at most `most` when they are set.
CLI::Validator NumberCheck(std::optional<double> above = {}, std::optional<double> most = {}) {
  return Check([above, most](const std::string& text) -> std::string {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
      return Quote(text) + " is not a number";
    if (above && !(value > *above)) return "must be more than " + Plain(*above);
    if (most && value > *most) return "must be at most " + Plain(*most);
    return "";
  });
}

CLI::Validator OnOrOff() {
  return Check([](const std::string& text) -> std::string {
    return text == "on" || text == "off" ? "" : "must be on or off, not " + Quote(text);
  });
}

CLI::Option* AddSimFolder(CLI::App& app, std::string& folder, Takes& takes) {
  CLI::Option* option =
      app.add_option("--sim-folder", folder,
                     "the simulator's folder (default: the program's own folder when it holds the simulator's "
                     "layout, else the current folder when it does, else the folder the window program remembered)")
          ->check(Check([](const std::string& dir) {
            return DirectoryExists(dir) ? std::string() : Quote(dir) + " is not a folder";
          }))
          ->type_name("DIR");
  takes[option] = "a folder";
  return option;
}

// The car a subcommand works on: both required, as vornak list numbers them. ParseCar
// checks them once the subcommand runs, so a usage error names the catalog's range.
// Without `required` both or neither, which the subcommand checks: CLI11's own "needs"
// would show in the help as "Needs: --car".
void AddCar(CLI::App& app, std::string& mod, std::string& car, Takes& takes, bool required = true) {
  CLI::Option* mod_option =
      app.add_option("--mod", mod, "the mod's number: the first column of vornak list")->type_name("M");
  CLI::Option* car_option =
      app.add_option("--car", car, "the car's number within the mod: the fourth column of vornak list")->type_name("C");
  takes[mod_option] = "a mod number (the first column of vornak list)";
  takes[car_option] = "a car number (the fourth column of vornak list)";
  if (required) {
    mod_option->required();
    car_option->required();
  }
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
// and the status it ends with when it fails in a way of its own making (check's differs).
struct Subcommand {
  CLI::App* app = nullptr;
  CLI::Option* folder_option = nullptr;
  std::string* folder = nullptr;
  std::function<int()> run;
  int failed_status = 1;
};

// What the subcommands' options are read into; it outlives the dispatch.
struct Arguments {
  std::string list_folder;
  InstallArgs install;
  RestoreArgs restore;
  BackupsArgs backups;
  RenderArgs render;
  CheckArgs check;
  ExportArgs export_set;
  ImportArgs import_set;
};

Subcommand DefineList(CLI::App& app, std::string& folder, Takes& takes) {
  CLI::App* list = app.add_subcommand("list", "print every car of the catalog and whether its profile exists");
  list->footer("Output: tab-separated lines after a header line (mod, mod_label, mod_folder, car, car_label, "
               "chassis_folder, profile, profile_path); in a field a backslash is \\\\, and a tab, a line break or "
               "a byte that is not printable UTF-8 is \\xNN.");
  return {list, AddSimFolder(*list, folder, takes), &folder, [&folder] { return RunList(folder); }};
}

// --keep-backups of a command that backs up before it changes anything (`what`: "install").
void AddKeepBackups(CLI::App& command, int& keep_backups, const std::string& what, Takes& takes) {
  CLI::Option* keep = command
                          .add_option("--keep-backups", keep_backups,
                                      "how many backups of each car vornak-backups keeps after this " + what +
                                          "'s own, 1 or more (default " + std::to_string(kKeepBackups) + ")")
                          ->check(WholeNumberCheck(1, std::nullopt))
                          ->type_name("N");
  takes[keep] = "a whole number, 1 or more";
}

Subcommand DefineInstall(CLI::App& app, InstallArgs& args, Takes& takes) {
  CLI::App* install = app.add_subcommand("install", "install a car's sounds as the Loader's \"Save Sounds\" would");
  AddCar(*install, args.mod, args.car, takes);
  install->add_flag("--delete-exe", args.delete_exe,
                    "first delete the mod's executable, as \"Save Sounds and Delete Mod Exe\"");
  install->add_flag("--dry-run", args.dry_run, "change nothing; show every copy, write and patch");
  AddKeepBackups(*install, args.keep_backups, "install", takes);
  return {install, AddSimFolder(*install, args.sim_folder, takes), &args.sim_folder,
          [&args] { return RunInstall(args); }};
}

Subcommand DefineRestore(CLI::App& app, RestoreArgs& args, Takes& takes) {
  CLI::App* restore = app.add_subcommand(
      "restore",
      "bring back a car's files as its latest backup (or the one named) holds them, backing up today's first");
  AddCar(*restore, args.mod, args.car, takes);
  CLI::Option* backup =
      restore->add_option("--backup", args.backup_id, "the backup to restore: the first column of vornak backups")
          ->type_name("ID");
  takes[backup] = "a backup's id (the first column of vornak backups)";
  restore->add_flag("--dry-run", args.dry_run, "change nothing; show which files would be restored or removed");
  return {restore, AddSimFolder(*restore, args.sim_folder, takes), &args.sim_folder,
          [&args] { return RunRestore(args); }};
}

Subcommand DefineBackups(CLI::App& app, BackupsArgs& args, Takes& takes) {
  CLI::App* backups = app.add_subcommand("backups", "list the backups the installs and restores made, newest first");
  AddCar(*backups, args.mod, args.car, takes, false);
  CLI::Option* remove =
      backups
          ->add_option("--remove", args.remove_id,
                       "remove this backup (the first column) and the stored copies no other backup uses, instead "
                       "of listing; the only way a car's first backup goes")
          ->type_name("ID");
  takes[remove] = "a backup's id (the first column of vornak backups)";
  backups->footer("With --mod and --car (both or neither) only that car's backups are listed.\n"
                  "Output: tab-separated lines after a header line (id, time, mod, car, variant, files, "
                  "bytes_stored, first), escaped as vornak list's. first: yes for a car's first backup of a file's "
                  "bytes, the state before Vornak changed it, which no install or restore prunes.");
  return {backups, AddSimFolder(*backups, args.sim_folder, takes), &args.sim_folder,
          [&args] { return RunBackups(args); }};
}

Subcommand DefineRender(CLI::App& app, RenderArgs& args, Takes& takes) {
  CLI::App* render = app.add_subcommand(
      "render",
      "render a car's engine sound across its speed range to a WAV file, as the Editor's Slider Play plays it");
  AddCar(*render, args.mod, args.car, takes);
  const auto option = [&](const char* name, auto& value, const std::string& help, const char* type,
                          const std::string& what, std::optional<CLI::Validator> check = {}) {
    CLI::Option* added = render->add_option(name, value, help)->type_name(type);
    if (check) added->check(*check);
    takes[added] = what;
    return added;
  };
  option("--out", args.out, "the WAV file to write (16-bit PCM stereo); - writes it to standard output", "FILE",
         "a file to write, or - for standard output", Check([](const std::string& out) {
           return out.empty() ? std::string("must name a file, or - for standard output") : std::string();
         }))
      ->required();
  option("--from", args.from_rpm, "engine speed at the start in rpm (default: the slider's lowest)", "RPM",
         "an engine speed in rpm", NumberCheck());
  option("--to", args.to_rpm, "engine speed at the end in rpm (default: the slider's highest)", "RPM",
         "an engine speed in rpm", NumberCheck());
  option("--seconds", args.seconds, "length of the sweep, more than 0 and at most 86400 seconds (default 10)", "S",
         "a number of seconds, more than 0 and at most 86400", NumberCheck(0.0, 24 * 3600.0));
  option("--throttle", args.throttle, "on or off throttle throughout (default on)", "on|off", "on or off", OnOrOff());
  option("--rate", args.rate, "sample rate of the file in Hz, 8000 to 192000 (default 48000)", "HZ",
         "a whole number of Hz, 8000 to 192000", WholeNumberCheck(8000, 192000));
  option("--threads", args.threads, "mixing threads; 0, the default, is one per slot heard, up to the cores", "N",
         "a whole number, 0 or more", WholeNumberCheck(0, std::nullopt));
  option("--limiter", args.limiter,
         "OpenAL Soft's output limiter, as Slider Play's output has it (default off: the file is the mix's exact "
         "sum, and the report counts the samples that clip where the slots sum past full scale; on: the file is "
         "what Slider Play plays, peaks held at full scale, every slot mixed on one thread)",
         "on|off", "on or off", OnOrOff());
  return {render, AddSimFolder(*render, args.sim_folder, takes), &args.sim_folder,
          [&args] { return Media("render").render(args); }};
}

Subcommand DefineCheck(CLI::App& app, CheckArgs& args, Takes& takes) {
  CLI::App* check = app.add_subcommand(
      "check", "check a car's seven recordings: format, length, peak, loudness, DC offset, loop seam, clipping and "
               "samples beyond full scale or not finite");
  AddCar(*check, args.mod, args.car, takes);
  check->footer("Output: tab-separated lines after a header line, one per slot, escaped as vornak list's.\n"
                "Exit status: 0 when every recording was read and none is flagged; 1 when one is flagged; " +
                std::to_string(kCheckIncomplete) +
                " when the check could not be made (a folder without the simulator's layout, no profile, a "
                "damaged profile, a recording that cannot be read, an output that cannot be written); 2 for a "
                "command line it does not take or no simulator folder.");
  return {check, AddSimFolder(*check, args.sim_folder, takes), &args.sim_folder,
          [&args] { return Media("check").check(args); }, kCheckIncomplete};
}

Subcommand DefineExport(CLI::App& app, ExportArgs& args, Takes& takes) {
  CLI::App* command = app.add_subcommand(
      "export", "write a car's sound set (its profile, the recordings it names and a manifest) as one zip");
  AddCar(*command, args.mod, args.car, takes);
  CLI::Option* out =
      command
          ->add_option("--out", args.out,
                       "the zip to write; - writes it to standard output; the same car gives the same bytes")
          ->check(Check([](const std::string& file) {
            return file.empty() ? std::string("must name a file, or - for standard output") : std::string();
          }))
          ->type_name("FILE")
          ->required();
  takes[out] = "a file to write, or - for standard output";
  return {command, AddSimFolder(*command, args.sim_folder, takes), &args.sim_folder,
          [&args] { return Media("export").export_set(args); }};
}

Subcommand DefineImport(CLI::App& app, ImportArgs& args, Takes& takes) {
  CLI::App* command = app.add_subcommand(
      "import", "put a sound set (a zip or 7z archive) into a car's chassis folder, backing up what it replaces");
  CLI::Option* archive =
      command->add_option("archive", args.archive, "the zip or 7z archive to import")->type_name("FILE")->required();
  takes[archive] = "an archive to import";
  AddCar(*command, args.mod, args.car, takes);
  CLI::Option* profile =
      command->add_option("--profile", args.profile, "of an archive with several, the qelta.ini to take")
          ->type_name("PATH-IN-ARCHIVE");
  takes[profile] = "a profile's path in the archive";
  command->add_flag("--dry-run", args.dry_run, "change nothing; show what would be replaced, added or kept");
  command->add_flag("--install", args.install, "then install the car's sounds, as vornak install");
  command->add_flag("--keep-own-recordings", args.keep_own,
                    "when the archive lacks recordings its profile names, keep the car's own files of those names "
                    "under the new profile (refused without it)");
  AddKeepBackups(*command, args.keep_backups, "import", takes);
  return {command, AddSimFolder(*command, args.sim_folder, takes), &args.sim_folder,
          [&args] { return Media("import").import_set(args); }};
}

// The subcommand CLI11 parsed, or null for none (the window program).
const Subcommand* Chosen(const std::vector<Subcommand>& subcommands) {
  const Subcommand* chosen = nullptr;
  for (const Subcommand& s : subcommands)
    if (s.app->parsed()) chosen = &s;
  return chosen;
}

// A usage error as it is printed: one line, then where the help is. `help` is the
// command whose help describes what went wrong.
struct UsageError {
  const CLI::App* help = nullptr;
  std::string message;
};

int PrintUsageError(const CLI::App& top, const UsageError& error) {
  const std::string command = error.help == &top ? "vornak" : "vornak " + error.help->get_name();
  std::cerr << "vornak: " << Printable(error.message) << "\nTry '" << command << " --help'.\n";
  return kUsageError;
}

// The option of `app` whose name `text` starts with, as CLI11 begins its messages
// ("--seconds: ...", "--out is required").
const CLI::Option* OptionNamed(const CLI::App& app, std::string_view text) {
  // A value CLI11 could not convert is the one message that starts otherwise.
  constexpr std::string_view kConversion = "Could not convert: ";
  if (text.substr(0, kConversion.size()) == kConversion) text.remove_prefix(kConversion.size());
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    if (!name.empty() && text.substr(0, name.size()) == name &&
        (text.size() == name.size() || text[name.size()] == ':' || text[name.size()] == ' '))
      return option;
  }
  return nullptr;
}

constexpr const char* kChooseWithSubcommand =
    "--choose-sim-folder: only for the window program; give it without a subcommand (and --sim-folder DIR to a "
    "subcommand)";

// CLI11's refusal in our words. CLI11 names the option at the start of its message; what
// the option takes comes from `takes`, so no message quotes CLI11's own wording.
UsageError Translate(const CLI::ParseError& error, const CLI::App& top, const Subcommand* chosen,
                     const std::vector<Subcommand>& subcommands, const Takes& takes) {
  const std::string text = error.what();
  const CLI::App* apps[] = {chosen ? chosen->app : &top, &top};
  const CLI::App* owner = apps[0];
  const CLI::Option* option = nullptr;
  for (const CLI::App* app : apps)
    if ((option = OptionNamed(*app, text))) {
      owner = app;
      break;
    }
  const std::string name = option ? option->get_name() : "";
  const auto what = [&] {
    const auto found = takes.find(option);
    return found == takes.end() ? std::string("a value") : found->second;
  };

  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    for (const CLI::App* app : apps) {
      const std::vector<std::string> extra = app->remaining();
      if (extra.empty()) continue;
      const std::string& first = extra.front();
      const std::string named = first.substr(0, first.find('='));
      if (named == "--choose-sim-folder") return {&top, kChooseWithSubcommand};
      if (first.size() > 1 && first[0] == '-') return {app, named + ": no such option"};
      if (app != &top) {
        // import's archive is the one word a subcommand takes besides its options.
        const auto options = app->get_options();
        const bool takes_file =
            std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->get_positional(); });
        return {app, Quote(first) + ": " + app->get_name() +
                         (takes_file ? " takes one FILE and options" : " takes options only")};
      }
      std::string names;
      for (size_t i = 0; i < subcommands.size(); ++i)
        names += (i == 0 ? "" : i + 1 == subcommands.size() ? " or " : ", ") + subcommands[i].app->get_name();
      return {app, Quote(first) + ": no such subcommand; it is one of " + names};
    }
  }
  if (option) {
    if (dynamic_cast<const CLI::ValidationError*>(&error)) return {owner, text};
    if (dynamic_cast<const CLI::RequiredError*>(&error)) return {owner, name + ": required: " + what()};
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
      return {owner, option->count() > 1 ? name + ": given more than once; it takes one value"
                                         : name + ": needs a value: " + what()};
    if (dynamic_cast<const CLI::ConversionError*>(&error))
      return {owner, option->get_expected_max() == 0 ? name + ": takes no value" : name + ": must be " + what()};
  }
  // Nothing CLI11 can say here for this command line; its own words, on one line.
  return {owner, text};
}

// Runs the chosen subcommand in its simulator folder; the status it ends with.
int Dispatch(const CLI::App& top, const Subcommand& chosen) {
  try {
    // Once, before the subcommand reads anything there: it may change who the process is.
    *chosen.folder = EnterSimFolder(*chosen.folder);
    return chosen.run();
  } catch (const UsageFailure& usage) {
    return PrintUsageError(top, {chosen.app, usage.what()});
  } catch (const NoSimFolder& none) {
    std::cerr << "vornak: " << Printable(none.what()) << "\n";
    // A folder without the layout is a failure of the subcommand's own (check's 3).
    return none.Status() == kUsageError ? kUsageError : chosen.failed_status;
  } catch (const IdentityRefused& refused) {
    std::cerr << "vornak: " << Printable(Sentence(refused.what()), true) << " Nothing was done.\n";
    return chosen.failed_status;
  } catch (const ModuleMissing& missing) {
    std::cerr << "vornak: " << Printable(missing.what()) << "\n";
    return chosen.failed_status;
  } catch (const StderrHost::Ended& ended) {
    return ended.status;  // its message is out
  } catch (const std::bad_alloc&) {
    // Not an abort without a word: the install itself says what it changed before this.
    std::cout.flush();
    std::cerr << "vornak: there is not enough memory to go on.\n";
    return chosen.failed_status;
  } catch (const std::exception& failure) {
    // A subcommand says what it did before a failure of its own; one that escapes it
    // still ends the run with its reason and the subcommand's status, not an abort.
    std::cout.flush();
    std::cerr << "vornak " << chosen.app->get_name() << ": " << Printable(failure.what(), true) << "\n";
    return chosen.failed_status;
  }
}

}  // namespace

CommandLine RunCommandLine(int argc, char** argv) {
  CommandLine result;
  CLI::App app("Sets up, previews and installs the engine sounds of the simulator's cars.\n"
               "Without a subcommand it opens the Loader window.",
               "vornak");
  // Before any subcommand: they take their help flag and formatter from here.
  app.get_formatter()->label("REQUIRED", "(required)");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", VersionText(), "print the version and exit");
  Takes takes;
  // Before the subcommand it means what it means after it; the window program's too.
  CLI::Option* folder_before = AddSimFolder(app, result.sim_folder, takes);
  CLI::Option* choose = app.add_flag("--choose-sim-folder", result.choose_sim_folder,
                                     "open the window program asking for the simulator's folder again, and remember "
                                     "the new choice");

  Arguments args;
  const std::vector<Subcommand> subcommands = {
      DefineList(app, args.list_folder, takes),  DefineInstall(app, args.install, takes),
      DefineRestore(app, args.restore, takes),   DefineBackups(app, args.backups, takes),
      DefineRender(app, args.render, takes),     DefineCheck(app, args.check, takes),
      DefineExport(app, args.export_set, takes), DefineImport(app, args.import_set, takes)};
  app.require_subcommand(0, 1);
  // After the subcommands, which would take it as their own.
  app.footer("vornak SUBCOMMAND --help says what each subcommand takes.\n"
             "Exit status: 0 on success; 1 when the subcommand failed; 2 for a command line it does not take. "
             "vornak check has one more (vornak check --help).");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.status = app.exit(e);
    return result;
  } catch (const CLI::ParseError& e) {
    const Subcommand* chosen = Chosen(subcommands);
    if (chosen) result.failed_status = chosen->failed_status;
    result.status = PrintUsageError(app, Translate(e, app, chosen, subcommands, takes));
    return result;
  }

  const Subcommand* chosen = Chosen(subcommands);
  if (!chosen) {
    result.run_desktop = true;
    return result;
  }
  result.failed_status = chosen->failed_status;
  if (choose->count() > 0) {
    result.status = PrintUsageError(app, {&app, kChooseWithSubcommand});
    return result;
  }
  if (folder_before->count() > 0) {
    // Two different folders is a slip of the user's, not a choice for us to make.
    if (chosen->folder_option->count() > 0 && !SameFolder(result.sim_folder, *chosen->folder)) {
      result.status = PrintUsageError(
          app, {chosen->app, "--sim-folder: two folders, \"" + result.sim_folder + "\" before " +
                                 chosen->app->get_name() + " and \"" + *chosen->folder + "\" after it; give one"});
      return result;
    }
    if (chosen->folder_option->count() == 0) *chosen->folder = result.sim_folder;
  }
  result.status = Dispatch(app, *chosen);
  return result;
}

CarChoice ParseCar(const std::string& mod_text, const std::string& car_text) {
  const int mod = WholeNumber("--mod", mod_text);
  const int car = WholeNumber("--car", car_text);
  if (mod < 0 || mod >= kModCount) throw UsageFailure("--mod: must be 0 to " + std::to_string(kModCount - 1));
  if (car < 0 || car >= CarCount(mod))
    throw UsageFailure("--car: mod " + std::to_string(mod) + " has cars 0 to " + std::to_string(CarCount(mod) - 1));
  return {mod, car};
}

}  // namespace vornak
