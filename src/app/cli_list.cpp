#include "app/cli_list.h"

#include <iostream>

#include "app/cli.h"
#include "loader/catalog.h"
#include "platform/file_system.h"

namespace vornak {

int RunList(const std::string& sim_folder) {
  const std::string sim = ResolveProgramFolder(sim_folder);
  const ModCatalog& catalog = BuiltInCatalog();
  std::cout << "mod\tmod_label\tmod_folder\tcar\tcar_label\tchassis_folder\tprofile\tprofile_path\n";
  for (int m = 0; m < kModCount; ++m)
    for (int c = 0; c < CarCount(m); ++c) {
      // As the file system spells it: a folder copied from Windows may be in any case.
      const std::string path = SpelledOnDisk(ProfilePath(sim, m, c));
      std::cout << m << '\t' << TsvField(catalog.ModLabel[m]) << '\t' << TsvField(catalog.ModFolder[m]) << '\t' << c
                << '\t' << TsvField(catalog.CarLabel[m][c]) << '\t' << TsvField(catalog.ChassisFolder[m][c]) << '\t'
                << (FileExists(path) ? "yes" : "no") << '\t' << TsvField(path) << '\n';
    }
  return 0;
}

namespace {

struct ListArgs {
  std::string sim_folder;
};

}  // namespace

CommandRow ListCommand() {
  return Row<ListArgs>(
      "list", "print every car of the catalog and whether its profile exists",
      [](CLI::App& list, ListArgs&, Takes&) {
        list.footer("Output: tab-separated lines after a header line (mod, mod_label, mod_folder, car, car_label, "
                    "chassis_folder, profile, profile_path); in a field a backslash is \\\\, and a tab, a line "
                    "break or a byte that is not printable UTF-8 is \\xNN.");
      },
      [](const ListArgs& args) { return RunList(args.sim_folder); });
}

}  // namespace vornak
