#pragma once
// vornak import: a sound set archive (the project's own, or a plain zip or 7z) put into
// a car's chassis folder, backed up first; or what it would change (--dry-run).
#include <string>

#include "app/command_table.h"
#include "loader/folder_change.h"

namespace vornak {

struct ImportArgs {
  std::string sim_folder;
  std::string archive;
  std::string mod, car;
  std::string profile;  // the archive's profile to take when it holds several
  bool dry_run = false;
  bool install = false;  // then install the car, as vornak install does
  bool keep_own = false;  // go on when the archive lacks recordings the chassis folder has
  int keep_backups = kKeepBackups;
};

// 0 when imported (and installed when asked), or when the dry run's import would run; 1
// otherwise. Throws UsageFailure for a car not in the catalog.
int RunImport(const ImportArgs& args);

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow ImportCommand() {
  return MediaRow<ImportArgs>(
      "import", "put a sound set (a zip or 7z archive) into a car's chassis folder, backing up what it replaces",
      [](CLI::App& command, ImportArgs& args, Takes& takes) {
        CLI::Option* archive = command.add_option("archive", args.archive, "the zip or 7z archive to import")
                                   ->type_name("FILE")
                                   ->required();
        takes[archive] = "an archive to import";
        AddCar(command, args.mod, args.car, takes);
        CLI::Option* profile =
            command.add_option("--profile", args.profile, "of an archive with several, the qelta.ini to take")
                ->type_name("PATH-IN-ARCHIVE");
        takes[profile] = "a profile's path in the archive";
        command.add_flag("--dry-run", args.dry_run, "change nothing; show what would be replaced, added or kept");
        command.add_flag("--install", args.install, "then install the car's sounds, as vornak install");
        command.add_flag("--keep-own-recordings", args.keep_own,
                         "when the archive lacks recordings its profile names, keep the car's own files of those "
                         "names under the new profile (refused without it)");
        AddKeepBackups(command, args.keep_backups, "import", takes);
      });
}

}  // namespace vornak
