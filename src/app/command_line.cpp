// The command line: the subcommands of a command table as CLI11 reads them, the usage
// errors in our words, and the dispatch that runs the one named.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "app/cli.h"
#include "app/command_table.h"
#include "app/program_modules.h"
#include "app/stderr_host.h"
#include "loader/catalog.h"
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

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

int WholeNumber(const std::string& option, const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw UsageFailure(option + ": \"" + text + "\" is not a whole number");
  return value;
}

// CLI11's help, each line wrapped to 80 columns at a space: an option's description goes
// on under itself, other text from the left margin.
class WrappingFormatter : public CLI::Formatter {
 public:
  static constexpr size_t kColumns = 80;

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::istringstream lines(CLI::Formatter::make_help(app, std::move(name), mode));
    std::string wrapped, line;
    const size_t column = get_column_width();
    while (std::getline(lines, line)) {
      // The description column, where an option's name ends in spaces before it.
      const bool described = line.size() > column && line[0] == ' ' && line[column - 1] == ' ' && line[column] != ' ';
      const size_t indent = described ? column : 0;
      while (line.size() > kColumns) {
        size_t cut = line.rfind(' ', kColumns);
        if (cut == std::string::npos || cut <= indent) cut = line.find(' ', kColumns);
        if (cut == std::string::npos) break;
        wrapped += line.substr(0, cut) + "\n";
        line = std::string(indent, ' ') + line.substr(line.find_first_not_of(' ', cut));
      }
      wrapped += line + "\n";
    }
    return wrapped;
  }
};

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// A subcommand as the dispatch sees it: its row and what its definition gave.
struct Subcommand : DefinedCommand {
  int failed_status = 1;
};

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
  // A subcommand's own refusal is said in its name, as everything else it says.
  std::cerr << command << ": " << Printable(error.message) << "\nTry '" << command << " --help'.\n";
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
  // Both take --sim-folder: the one given is meant.
  for (const bool given_only : {true, false}) {
    for (const CLI::App* app : apps) {
      const CLI::Option* named = OptionNamed(*app, text);
      if (named && (!given_only || named->count() > 0)) {
        option = named;
        owner = app;
        break;
      }
    }
    if (option) break;
  }
  const std::string name = option ? option->get_name() : "";
  const auto what = [&] {
    const auto found = takes.find(option);
    return found == takes.end() ? std::string("a value") : found->second;
  };

  // A word the command line does not take is the slip to name, also when CLI11 stopped
  // first at a required option (a misspelt --mod leaves --mod missing).
  if (dynamic_cast<const CLI::ExtrasError*>(&error) || dynamic_cast<const CLI::RequiredError*>(&error)) {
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
  // Every line the subcommand ends with is said in its name.
  const std::string voice = "vornak " + chosen.app->get_name();
  try {
    // Once, before the subcommand reads anything there: it may change who the process is.
    *chosen.folder = EnterSimFolder(*chosen.folder, voice);
    return chosen.run();
  } catch (const UsageFailure& usage) {
    return PrintUsageError(top, {chosen.app, usage.what()});
  } catch (const NoSimFolder& none) {
    std::cerr << voice << ": " << Printable(none.what()) << "\n";
    // A folder without the layout is a failure of the subcommand's own (check's 3).
    return none.Status() == kUsageError ? kUsageError : chosen.failed_status;
  } catch (const IdentityRefused& refused) {
    std::cerr << voice << ": " << Printable(Sentence(refused.what()), true) << " Nothing was done.\n";
    return chosen.failed_status;
  } catch (const ModuleMissing& missing) {
    std::cerr << voice << ": " << Printable(missing.what()) << "\n";
    return chosen.failed_status;
  } catch (const StderrHost::Ended& ended) {
    return ended.status;  // its message is out
  } catch (const std::bad_alloc&) {
    // Not an abort without a word: the install itself says what it changed before this.
    std::cout.flush();
    std::cerr << voice << ": there is not enough memory to go on.\n";
    return chosen.failed_status;
  } catch (const std::exception& failure) {
    // A subcommand says what it did before a failure of its own; one that escapes it
    // still ends the run with its reason and the subcommand's status, not an abort.
    std::cout.flush();
    std::cerr << voice << ": " << Printable(failure.what(), true) << "\n";
    return chosen.failed_status;
  }
}

}  // namespace

CommandLine RunCommandLine(int argc, char** argv) { return RunCommandLine(argc, argv, BuiltInCommands()); }

CommandLine RunCommandLine(int argc, char** argv, const CommandTable& commands) {
  CommandLine result;
  CLI::App app("Sets up, previews and installs the engine sounds of the simulator's cars.\n"
               "Without a subcommand it opens the Loader window.",
               "vornak");
  // Before any subcommand: they take their help flag and formatter from here.
  app.formatter(std::make_shared<WrappingFormatter>());
  app.get_formatter()->label("REQUIRED", "(required)");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", VersionText(), "print the version and exit");
  Takes takes;
  // Before the subcommand it means what it means after it; the window program's too.
  CLI::Option* folder_before = AddSimFolder(app, result.sim_folder, takes);
  CLI::Option* choose = app.add_flag("--choose-sim-folder", result.choose_sim_folder,
                                     "open the window program asking for the simulator's folder again, and remember "
                                     "the new choice");

  std::vector<Subcommand> subcommands;
  for (const CommandRow& row : commands) {
    Subcommand subcommand;
    static_cast<DefinedCommand&>(subcommand) = row.define(*app.add_subcommand(row.name, row.summary), takes);
    subcommand.failed_status = row.failed_status;
    subcommands.push_back(std::move(subcommand));
  }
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
  result.voice = "vornak " + chosen->app->get_name();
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
