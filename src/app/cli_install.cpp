#include "app/cli_install.h"

#include <algorithm>

#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>

#include "app/cli.h"
#include "app/stderr_host.h"
#include "loader/catalog.h"
#include "loader/install.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// Fills up with spaces on the right to `width` bytes: "entry" at width 8 gains three. A longer
// text comes back whole, and the test also keeps the unsigned subtraction from wrapping round to a
// huge count.
std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// What the dry run adds after a file that already holds the bytes the install would write.
constexpr const char* kInPlace = "   (holds these bytes already: left alone)";

// What the dry run adds after a file the install replaces when a link stands there.
std::string LinkNote(const std::string& path) {
  return IsLink(path) ? "   (a link: it is replaced by the file, its target is left alone)" : "";
}

// What the dry run prints before the install's own steps: the choice and the deletion,
// which comes first and stands when the install then stops.
void PrintChoice(std::ostream& out, int mod, int car) {
  const ModCatalog& catalog = BuiltInCatalog();
  out << "Dry run: nothing is copied, written or deleted.\n\n"
      << "  mod " << mod << "  " << Printable(catalog.ModLabel[mod]) << "\n"
      << "  car " << car << "  " << Printable(catalog.CarLabel[mod][car]) << "\n";
}

// `relative` (a path in the simulator folder, as the plan has it) as it is spelled on disk.
std::string OnDiskRelative(const std::string& sim_folder, const std::string& relative) {
  const std::string path = SpelledOnDisk(sim_folder + kSep + relative);
  const std::string prefix = sim_folder + kSep;
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

// The backup made before the first change, when the install would change anything.
void PrintBackup(std::ostream& out, const std::string& sim_folder, const InstallPlan& plan, int keep) {
  out << "\nBack up first, into " << Printable(BackupStore(sim_folder).Folder()) << "\n";
  for (const auto& relative : plan.backup_files) {
    out << "  " << Printable(OnDiskRelative(sim_folder, relative));
    if (!FileExists(sim_folder + kSep + relative)) out << "   (does not exist: recorded as absent)";
    out << "\n";
  }
  out << "  then keep the newest " << keep << " backups of this car\n";
}

// `exe` is the path the mod's executable would have, empty when the mod names none, while
// `deletes_exe` tells whether the plan holds one to delete. With both, a path that is named but
// not on disk gets its own line.
void PrintDeletion(std::ostream& out, const std::string& exe, bool delete_exe, bool deletes_exe) {
  if (!delete_exe) return;
  out << "\nDelete the mod executable\n";
  if (exe.empty())
    out << "  (the mod names no executable: nothing to delete)\n";
  else if (deletes_exe)
    out << "  " << Printable(exe) << "\n";
  else
    out << "  " << Printable(exe) << " does not exist: nothing to delete\n";
}

// The plan as the install will carry it out.
void PrintPlan(std::ostream& out, const InstallPlan& plan, bool deletes_exe) {
  out << "\nCopy the seven recordings\n";
  for (int i = 0; i < kSlotCount; ++i) {
    out << "  " << i << "  " << Printable(SpelledOnDisk(plan.sources[i]));
    if (!FileExists(plan.sources[i])) out << "   (missing)";
    out << "\n     -> " << Printable(SpelledOnDisk(plan.targets[i])) << LinkNote(plan.targets[i])
        << (plan.sound_in_place[i] ? kInPlace : "") << "\n";
  }
  if (plan.missing_slot) {
    const int slot = *plan.missing_slot;
    const std::string copied = SoundsCopiedText(slot, false);
    out << "\nThe install would stop at sound " << slot << ": "
        << (slot == 0 ? (deletes_exe ? "the mod executable would be deleted, nothing else" : "nothing would be changed")
                      : (deletes_exe ? "the mod executable would be deleted and " : "") + copied +
                            ", nothing else")
        << ".\n";
    return;
  }

  out << "\nWrite the profile " << Printable(SpelledOnDisk(plan.profile_path)) << LinkNote(plan.profile_path)
      << (plan.profile_in_place ? kInPlace : "") << "\n";
  for (const auto& line : SplitLines(plan.profile_text)) out << "  " << Printable(line) << "\n";

  out << "\nPatch the options file " << Printable(SpelledOnDisk(plan.options_path)) << LinkNote(plan.options_path)
      << (plan.options_in_place ? kInPlace : "") << "\n";
  constexpr const char* kLineEndNames[] = {"CR LF", "LF", "CR"};
  out << "  its lines end with " << kLineEndNames[static_cast<int>(plan.options_lines.line_end)] << ", and keep it\n";
  size_t label_width = 5, changing = 0;
  for (const auto& entry : plan.options.found) {
    label_width = std::max(label_width, entry.label.size());
    if (entry.Changes()) ++changing;
  }
  if (changing > 0) {
    out << "  " << Pad("entry", label_width) << "  key        line  old text -> new text\n";
    for (const auto& entry : plan.options.found) {
      if (!entry.Changes()) continue;
      out << "  " << Pad(entry.label, label_width) << "  " << entry.key << "  " << std::setw(5) << entry.key_line + 3
          << "  " << Quoted(Printable(entry.old_text)) << " -> " << Quoted(Printable(entry.new_text)) << "\n";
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
  if (!plan.Changes()) out << "\nNo byte would change, so no backup would be kept and none pruned.\n";
  out << "\nThe install would complete.\n";
}

// The command line's own words for a recording the install stops at: the file as it is
// named on disk (the window's message names only the slot).
std::string MissingRecordingText(const InstallRequest& request, int slot) {
  const std::string path = SpelledOnDisk(ChassisSoundDir(request.sim_folder, request.mod, request.car) +
                                         request.profile.SoundFileNames[slot]);
  return "the recording of sound " + std::to_string(slot) + ", " + Quoted(path) + ", does not exist.";
}

// A failure of the install in the command line's words: a stop at a missing recording
// names its file.
std::string InstallFailureText(const InstallRequest& request, const std::string& reason) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string window_text = MissingRecordingMessage(slot);
    if (reason.starts_with(window_text)) return MissingRecordingText(request, slot) + reason.substr(window_text.size());
  }
  return reason;
}

// Prints the plan; the status the install would end with.
int DryRun(const InstallRequest& request, Host& host, int keep) {
  PrintChoice(std::cout, request.mod, request.car);
  std::optional<InstallPlan> plan;
  std::string stop;
  try {
    plan = PlanInstall(request);
  } catch (const Failure& refused) {
    stop = refused.what();
  } catch (const std::bad_alloc&) {
    stop = OutOfMemoryReason(request.sim_folder, request.mod) + "\n\n" + kNothingInstalled;
  }
  // A refused install changes nothing and backs up nothing.
  if (plan) {
    const bool deletes_exe = !plan->exe_path.empty();
    if (plan->Changes()) PrintBackup(std::cout, request.sim_folder, *plan, keep);
    PrintDeletion(std::cout, ModExecutablePath(request.sim_folder, request.mod), request.delete_exe, deletes_exe);
    PrintPlan(std::cout, *plan, deletes_exe);
    if (plan->missing_slot) stop = MissingRecordingText(request, *plan->missing_slot);
  }
  std::cout.flush();
  if (stop.empty()) return 0;
  host.ShowMessage(stop, Icon::Error, kLoaderTitle);
  return 1;
}

}  // namespace

int RunInstall(const InstallArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);
  if (args.keep_backups < 1) throw UsageFailure("--keep-backups: must be 1 or more");

  StderrHost host(args.voice);
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  // The lock comes before the first read, so what is planned is what is on disk: no one
  // else's change can land between the read and the write. The dry run takes it too,
  // which also shows that it can be taken.
  std::optional<InstallLock> lock;
  try {
    lock.emplace(sim, !args.dry_run);
  } catch (const Failure& failure) {
    host.ShowMessage(Sentence(failure.what()) + "\n\n" + kNothingInstalled, Icon::Error, kLoaderTitle);
    return 1;
  }

  // The request, read under the lock with the messages the Loader shows for these files.
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  ChassisSetting profile;  // what the profile reader fills in
  std::optional<OptionsFileContent> options;
  try {
    options = ReadOptionsFile(OptionsFilePath(sim, mod), host);
    if (!options) {
      std::cerr << args.voice << ": the options file " << Quoted(Printable(SpelledOnDisk(OptionsFilePath(sim, mod))))
                << " of mod " << mod << " does not exist. " << kNothingInstalled << "\n";
      return 1;
    }
    if (!FileExists(ProfilePath(sim, mod, car))) {
      std::cerr << args.voice << ": the profile " << Quoted(Printable(SpelledOnDisk(ProfilePath(sim, mod, car))))
                << " of " << where << " does not exist. " << kNothingInstalled << "\n";
      return 1;
    }
    ReadChassisProfile(ProfilePath(sim, mod, car), profile,
                       host);  // a damaged profile ends the program with its message
  } catch (const Failure& failure) {
    host.ShowMessage(
        std::string("The options file could not be read.\n\n") + Sentence(failure.what()) + "\n\n" + kNothingInstalled,
        Icon::Error, kLoaderTitle);
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << args.voice << ": there is not enough memory to read the profile and the options file. "
              << kNothingInstalled << "\n";
    return 1;
  }
  InstallRequest request;
  request.sim_folder = sim;
  request.mod = mod;
  request.car = car;
  request.profile = profile;
  request.options = std::move(*options);
  request.delete_exe = args.delete_exe;
  request.backup = InstallBackup{args.delete_exe ? kVariantSaveSoundsDeleteExe : kVariantSaveSounds, args.keep_backups,
                                 args.also_keep};

  if (args.dry_run) return DryRun(request, host, args.keep_backups);

  InstallPlan done;
  std::string note;
  try {
    done = RunInstallRequest(request, &note);
  } catch (const Failure& failure) {
    host.ShowMessage(InstallFailureText(request, failure.what()), Icon::Error, kLoaderTitle);
    if (!note.empty()) std::cerr << args.voice << ": " << Printable(note) << "\n";
    return 1;
  }
  if (!note.empty()) std::cerr << args.voice << ": " << Printable(note) << "\n";
  // The entries counted as the dry run counts them: those that change, those that held their values.
  const size_t found = done.options.found.size();
  const auto changed = static_cast<size_t>(std::count_if(done.options.found.begin(), done.options.found.end(),
                                                         [](const auto& entry) { return entry.Changes(); }));
  const size_t held = found - changed;
  const std::string entries =
      found == 0 ? " (no entry keys found)"
      : done.options_in_place
          ? std::string()
          : " (" + std::to_string(changed) + (changed == 1 ? " entry changed" : " entries changed") +
                (held == 0 ? std::string()
                           : ", " + std::to_string(held) +
                                 (held == 1 ? " already held its value" : " already held their values")) +
                ")";
  // What already held its bytes was left alone, and each line says so.
  const auto in_place = static_cast<int>(std::count(done.sound_in_place.begin(), done.sound_in_place.end(), true));
  const char* kLeftAlone = " (held these bytes already: left alone)";
  std::cout << "Installed the sounds of " << Printable(BuiltInCatalog().CarLabel[mod][car]) << " (" << where << ")\n"
            << "  recordings copied to   " << Printable(InstalledSoundDir(sim)) << "snd0.wav .. snd6.wav"
            << (in_place == kSlotCount ? kLeftAlone
                : in_place > 0         ? " (" + std::to_string(in_place) + " of 7 held these bytes already)"
                                       : std::string())
            << "\n"
            << "  profile written        " << Printable(SpelledOnDisk(ProfilePath(sim, mod, car)))
            << (done.profile_in_place ? kLeftAlone : "") << "\n"
            << "  options file patched   " << Printable(SpelledOnDisk(OptionsFilePath(sim, mod))) << entries
            << (done.options_in_place ? kLeftAlone : "") << "\n";
  if (!done.Changes()) std::cout << "  every file held these bytes already: nothing changed, no backup was kept\n";
  return 0;
}

CommandRow InstallCommand() {
  return Row<InstallArgs>(
      "install", "install a car's sounds as the Loader's \"Save Sounds\" would",
      [](CLI::App& install, InstallArgs& args, Takes& takes) {
        AddCar(install, args.mod, args.car, takes);
        install.add_flag("--delete-exe", args.delete_exe,
                         "first delete the mod's executable, as \"Save Sounds and Delete Mod Exe\"");
        install.add_flag("--dry-run", args.dry_run, "change nothing; show every copy, write and patch");
        AddKeepBackups(install, args.keep_backups, "install", takes);
      },
      RunInstall);
}

}  // namespace vornak
