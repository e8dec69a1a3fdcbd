// vornak_make_demo DIR: writes the demo simulator folder (see demo_folder.h).
#include <cstdio>
#include <string>

#include "make_demo/demo_folder.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s DIR\nWrites a demo simulator folder with sounds for every car of the catalog into DIR.\n",
                 argc > 0 ? argv[0] : "vornak_make_demo");
    return 2;
  }
  try {
    const vornak::demo::DemoSummary summary = vornak::demo::WriteDemoFolder(argv[1]);
    std::printf("Wrote %d files (%d chassis sound folders) into %s\n", summary.files, summary.chassis_folders, argv[1]);
  } catch (const vornak::Failure& failure) {
    std::fprintf(stderr, "vornak_make_demo: %s\n", failure.what());
    return 1;
  }
  return 0;
}
