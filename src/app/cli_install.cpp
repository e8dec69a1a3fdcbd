#include <iostream>

#include "app/cli.h"

namespace vornak {

int RunInstall(std::vector<std::string>) {
  std::cerr << "vornak install: not available yet\n";
  return 1;
}

}  // namespace vornak
