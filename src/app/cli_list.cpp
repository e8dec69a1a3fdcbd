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

}  // namespace vornak
