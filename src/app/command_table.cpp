/*
 * Builds the options and value checks that subcommands share. Each Add function binds an option to
 * a caller's variable, which CLI11 fills during parsing, so that variable must outlive the parse;
 * Row keeps it in the shared args. Most also record in `takes` what the option accepts, which the
 * usage errors later look up by option pointer. Checks run on the raw text, before CLI11 converts
 * it.
 */
#include "app/command_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "loader/folder_change.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// %g drops trailing zeros, so a bound of 0.0 reads "0" in a message, where std::to_string would
// give "0.000000".
std::string Plain(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// CLI11 takes an empty result as acceptance and turns other text into a ValidationError, which
// Translate prints unchanged.
CLI::Validator Check(std::function<std::string(const std::string&)> why_not) {
  return CLI::Validator([why_not = std::move(why_not)](std::string& value) { return why_not(value); }, "");
}

CLI::Validator WholeNumberCheck(long long least, std::optional<long long> most) {
  return Check([least, most](const std::string& text) -> std::string {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too many digits for a long long still make a whole number, so they go on to the range
    // message: with bounds 1 and 10, twenty nines give "must be 1 to 10", while "5x" stops here.
    if (text.empty() || end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
      return Quote(text) + " is not a whole number";
    if (ec == std::errc() && value >= least && (!most || value <= *most)) return "";
    return "must be " + std::to_string(least) + (most ? " to " + std::to_string(*most) : " or more");
  });
}

CLI::Validator NumberCheck(std::optional<double> above, std::optional<double> most) {
  return Check([above, most](const std::string& text) -> std::string {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
      return Quote(text) + " is not a number";
    // The lower bound is exclusive and the upper inclusive: with `above` 0, "0" is refused and
    // "0.1" passes.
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

CLI::Option* AddSimFolder(CLI::App& command, std::string& folder, Takes& takes) {
  CLI::Option* option =
      command
          .add_option("--sim-folder", folder,
                      "the simulator's folder (default: the program's own folder when it holds the simulator's "
                      "layout, else the current folder when it does, else the folder the window program remembered)")
          ->check(Check([](const std::string& dir) {
            return DirectoryExists(dir) ? std::string() : Quote(dir) + " is not a folder";
          }))
          ->type_name("DIR");
  takes[option] = "a folder";
  return option;
}

// Both values stay text with no check here, so a word such as "x" gets through parsing and is
// refused by ParseCar.
void AddCar(CLI::App& command, std::string& mod, std::string& car, Takes& takes, bool required) {
  CLI::Option* mod_option =
      command.add_option("--mod", mod, "the mod's number: the first column of vornak list")->type_name("M");
  CLI::Option* car_option =
      command.add_option("--car", car, "the car's number within the mod: the fourth column of vornak list")
          ->type_name("C");
  takes[mod_option] = "a mod number (the first column of vornak list)";
  takes[car_option] = "a car number (the fourth column of vornak list)";
  if (required) {
    mod_option->required();
    car_option->required();
  }
}

// The check sets no upper limit, so a number too large for the int passes it and fails in CLI11's
// conversion instead; that error is worded from the `takes` entry.
void AddKeepBackups(CLI::App& command, int& keep_backups, const std::string& what, Takes& takes) {
  CLI::Option* keep = command
                          .add_option("--keep-backups", keep_backups,
                                      "how many backups of each car vornak-backups keeps after this " + what +
                                          "'s own, 1 or more (default " + std::to_string(kKeepBackups) + ")")
                          ->check(WholeNumberCheck(1, std::nullopt))
                          ->type_name("N");
  takes[keep] = "a whole number, 1 or more";
}

CLI::Option* AddOut(CLI::App& command, std::string& out, const std::string& help, Takes& takes) {
  CLI::Option* option =
      command.add_option("--out", out, help)
          ->check(Check([](const std::string& file) {
            // Only an empty name is refused; "-" passes like a file name, and the command itself
            // must tell them apart.
            return file.empty() ? std::string("must name a file, or - for standard output") : std::string();
          }))
          ->type_name("FILE")
          ->required();
  takes[option] = "a file to write, or - for standard output";
  return option;
}

}  // namespace vornak
