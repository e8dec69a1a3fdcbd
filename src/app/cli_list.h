#pragma once
// vornak list: every car of the catalog and whether its profile exists.
#include <string>

#include "app/command_table.h"

namespace vornak {

// One tab-separated line per car under a header; 0.
int RunList(const std::string& sim_folder);

CommandRow ListCommand();

}  // namespace vornak
