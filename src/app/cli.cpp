#include "app/cli.h"

#include <iostream>

#include "loader/globals.h"
#include "platform/file_system.h"

namespace vornak {

bool TakeSimFolder(std::vector<std::string>& args, std::string& folder) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--sim-folder") continue;
    if (i + 1 >= args.size()) {
      std::cerr << "vornak: --sim-folder needs a folder\n";
      return false;
    }
    folder = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    if (!DirectoryExists(folder)) {
      std::cerr << "vornak: --sim-folder: \"" << folder << "\" is not a folder\n";
      return false;
    }
    return true;
  }
  return true;
}

std::string ResolveProgramFolder(const std::string& sim_folder) {
  std::string folder = sim_folder.empty() ? ExecutableFolder() : sim_folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

int RunList(std::vector<std::string> args) {
  std::string sim_folder;
  if (!TakeSimFolder(args, sim_folder)) return kUsageError;
  if (!args.empty()) {
    std::cerr << "vornak list: unknown argument \"" << args[0] << "\"\n"
              << "usage: vornak list [--sim-folder DIR]\n";
    return kUsageError;
  }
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
