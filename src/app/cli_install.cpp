#include <charconv>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/cli.h"
#include "app/stderr_host.h"
#include "loader/globals.h"
#include "loader/install.h"
#include "loader/loader.h"
#include "loader/options_lines.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

constexpr const char* kUsage =
    "usage: vornak install --mod M --car C [--delete-exe] [--dry-run] [--sim-folder DIR]\n";

int UsageError(const std::string& what) {
  std::cerr << "vornak install: " << what << "\n" << kUsage;
  return kUsageError;
}

std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void PrintPlan(std::ostream& out, const Globals& g, const InstallPlan& plan, bool delete_exe) {
  const int mod = g.Sel.ModIndex, car = g.Sel.CarIndex;
  out << "Dry run: nothing is copied, written or deleted.\n\n"
      << "  mod " << mod << "  " << g.Catalog.ModLabel[mod] << "\n"
      << "  car " << car << "  " << g.Catalog.CarLabel[mod][car] << "\n";

  const std::string exe = ModExecutablePath(g);
  const bool deletes_exe = delete_exe && !exe.empty() && FileExists(exe);
  if (delete_exe) {
    out << "\nDelete the mod executable\n";
    if (exe.empty())
      out << "  (the mod names no executable: nothing to delete)\n";
    else if (deletes_exe)
      out << "  " << exe << "\n";
    else
      out << "  " << exe << " does not exist: nothing to delete\n";
  }
  // The deletion comes first and stays done when the install then stops.
  if (plan.missing_slot < 0 && !plan.problem.empty()) {
    if (deletes_exe) out << "\nThe install would delete the mod executable and then stop; nothing else would change.\n";
    return;
  }

  out << "\nCopy the seven recordings\n";
  for (int i = 0; i < kSlotCount; ++i) {
    out << "  " << i << "  " << plan.sources[i];
    if (!FileExists(plan.sources[i])) out << "   (missing)";
    out << "\n     -> " << plan.targets[i] << "\n";
  }
  if (plan.missing_slot >= 0) {
    out << "\nThe install would stop at sound " << plan.missing_slot << ": "
        << (deletes_exe ? "the mod executable would be deleted and the sounds before it copied"
                        : "the sounds before it would be copied")
        << ", nothing else.\n";
    return;
  }

  out << "\nWrite the profile " << plan.profile_path << "\n";
  for (const auto& line : SplitLines(plan.profile_text)) out << "  " << line << "\n";

  out << "\nPatch the options file " << plan.options_path << "\n";
  constexpr const char* kLineEndNames[] = {"CR LF", "LF", "CR"};
  out << "  its lines end with " << kLineEndNames[static_cast<int>(plan.options_lines.line_end)]
      << ", and keep it\n";
  size_t label_width = 5, changing = 0;
  for (const auto& entry : plan.options.found) {
    label_width = std::max(label_width, entry.label.size());
    if (entry.Changes()) ++changing;
  }
  if (changing > 0) {
    out << "  " << Pad("entry", label_width) << "  key        line  old text -> new text\n";
    for (const auto& entry : plan.options.found) {
      if (!entry.Changes()) continue;
      out << "  " << Pad(entry.label, label_width) << "  " << entry.key << "  " << std::setw(5)
          << entry.key_line + 3 << "  " << Quoted(entry.old_text) << " -> " << Quoted(entry.new_text) << "\n";
    }
  }
  const size_t same = plan.options.found.size() - changing;
  out << "  " << changing << (changing == 1 ? " entry changes" : " entries change");
  if (same > 0) out << ", " << same << (same == 1 ? " already holds its value" : " already hold their values");
  out << ".\n";
  if (!plan.options.absent_keys.empty()) {
    out << "  Not in the file, left alone:";
    for (const auto& key : plan.options.absent_keys) out << " " << key;
    out << "\n";
  }
  out << "\nThe install would complete.\n";
}

}  // namespace

int RunInstall(const InstallArgs& args) {
  const std::optional<int> mod = WholeNumber(args.mod), car = WholeNumber(args.car);
  const bool delete_exe = args.delete_exe, dry_run = args.dry_run;
  if (!mod) return UsageError("--mod: \"" + args.mod + "\" is not a whole number");
  if (!car) return UsageError("--car: \"" + args.car + "\" is not a whole number");
  if (*mod < 0 || *mod >= kModCount) return UsageError("--mod must be 0 to " + std::to_string(kModCount - 1));
  if (*car < 0 || *car >= CarCount(*mod))
    return UsageError("mod " + std::to_string(*mod) + " has cars 0 to " + std::to_string(CarCount(*mod) - 1));

  StderrHost host;
  Globals g;
  g.ProgramFolder = ResolveProgramFolder(args.sim_folder);
  Loader loader(g, host);
  // The same reads, in the same order and with the same messages, as choosing the mod
  // and the car in the Loader window.
  loader.FormLoad();
  loader.SelectModEntry(*mod);
  loader.SelectCarButton(*car);

  const std::string where = "mod " + std::to_string(*mod) + ", car " + std::to_string(*car);
  if (!FileExists(OptionsFilePath(g))) {
    std::cerr << "vornak install: the options file \"" << OptionsFilePath(g) << "\" of mod " << *mod
              << " does not exist. Nothing was installed.\n";
    return 1;
  }
  if (!FileExists(ProfilePath(g))) {
    std::cerr << "vornak install: the profile \"" << ProfilePath(g) << "\" of " << where
              << " does not exist. Nothing was installed.\n";
    return 1;
  }

  if (dry_run) {
    const InstallPlan plan = PlanInstall(loader);
    PrintPlan(std::cout, g, plan, delete_exe);
    std::cout.flush();
    if (!plan.problem.empty()) {
      host.ShowMessage(plan.problem, Icon::Error, kLoaderTitle);
      return 1;
    }
    return 0;
  }

  ExeDeletion deletion = ExeDeletion::NothingToDelete;
  if (delete_exe && (deletion = DeleteModExecutable(loader)) == ExeDeletion::Failed) return 1;
  if (!RunInstallSteps(loader, deletion == ExeDeletion::Deleted)) return 1;
  std::cout << "Installed the sounds of " << g.Catalog.CarLabel[*mod][*car] << " (" << where << ")\n"
            << "  recordings copied to   " << InstalledSoundDir(g) << "snd0.wav .. snd6.wav\n"
            << "  profile written        " << ProfilePath(g) << "\n"
            << "  options file patched   " << OptionsFilePath(g) << "\n";
  return 0;
}

}  // namespace vornak
