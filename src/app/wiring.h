#pragma once
#include <string>

namespace vornak {
// Builds the process-wide state, the back ends and the windows, shows the Loader and
// runs the event loop.
int RunDesktop(const std::string& program_folder);
}  // namespace vornak
