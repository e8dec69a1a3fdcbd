#include "app/cli.h"

#include <iostream>

#include "loader/globals.h"
#include "platform/file_system.h"

namespace vornak {

std::string ResolveProgramFolder(const std::string& sim_folder) {
  std::string folder = sim_folder.empty() ? ExecutableFolder() : sim_folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

int RunList(const std::string& sim_folder) {
  Globals g;
  g.ProgramFolder = ResolveProgramFolder(sim_folder);
  FillCatalog(g);
  std::cout << "mod\tmod_label\tmod_folder\tcar\tcar_label\tchassis_folder\tprofile\tprofile_path\n";
  for (int m = 0; m < kModCount; ++m)
    for (int c = 0; c < CarCount(m); ++c) {
      const std::string path = ProfilePath(g, m, c);
      std::cout << m << '\t' << g.Catalog.ModLabel[m] << '\t' << g.Catalog.ModFolder[m] << '\t' << c << '\t'
                << g.Catalog.CarLabel[m][c] << '\t' << g.Catalog.ChassisFolder[m][c] << '\t'
                << (FileExists(path) ? "yes" : "no") << '\t' << path << '\n';
    }
  return 0;
}

}  // namespace vornak
