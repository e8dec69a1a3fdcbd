// vornak_make_demo [--mixed-case] [--replace] DIR: writes the demo simulator folder (see
// demo_folder.h) into DIR, which must be new or empty unless --replace is given.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "make_demo/demo_folder.h"
#include "platform/failure.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--mixed-case] [--replace] DIR\n"
               "Writes a demo simulator folder with sounds for every car of the catalog into DIR, which must be\n"
               "new or empty.\n"
               "--mixed-case spells its folder and file names in the case variants of a Windows installation.\n"
               "--replace writes into a folder that holds files already, replacing those of the demo's names\n"
               "(a demo folder written before, say) and leaving the others.\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "vornak_make_demo";
  bool mixed_case = false, replace = false;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mixed-case") {
      mixed_case = true;
    } else if (arg == "--replace") {
      replace = true;
    } else if (!arg.empty() && arg[0] != '-' && !folder) {
      folder = argv[i];
    } else {
      return Usage(program);
    }
  }
  if (!folder) return Usage(program);
  // Someone's folder is never written into by mistake: the demo's files would replace any
  // of theirs that happen to share a name.
  std::error_code ec;
  if (!replace && std::filesystem::exists(folder, ec) &&
      (!std::filesystem::is_directory(folder, ec) || !std::filesystem::is_empty(folder, ec))) {
    std::fprintf(stderr,
                 "vornak_make_demo: \"%s\" is not an empty folder; nothing was written. Give a new or empty "
                 "folder, or --replace to write the demo into it.\n",
                 folder);
    return 1;
  }
  try {
    const vornak::demo::DemoSummary summary = vornak::demo::WriteDemoFolder(folder, mixed_case);
    std::printf("Wrote %d files (%d chassis sound folders) into %s\n", summary.files, summary.chassis_folders, folder);
  } catch (const vornak::Failure& failure) {
    std::fprintf(stderr, "vornak_make_demo: %s\n", failure.what());
    return 1;
  }
  return 0;
}
