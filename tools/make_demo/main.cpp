// vornak_make_demo [--mixed-case] DIR: writes the demo simulator folder (see demo_folder.h).
#include <cstdio>
#include <string>

#include "make_demo/demo_folder.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  const bool mixed_case = argc == 3 && std::string(argv[1]) == "--mixed-case";
  const char* folder = argc == 2 ? argv[1] : mixed_case ? argv[2] : nullptr;
  if (!folder || !*folder || folder[0] == '-') {
    std::fprintf(stderr,
                 "usage: %s [--mixed-case] DIR\n"
                 "Writes a demo simulator folder with sounds for every car of the catalog into DIR.\n"
                 "--mixed-case spells its folder and file names in the case variants of a Windows installation.\n",
                 argc > 0 ? argv[0] : "vornak_make_demo");
    return 2;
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
