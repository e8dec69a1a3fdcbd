#pragma once
#include <functional>
#include <string>

namespace vornak {
class LoaderWindow;

// Builds the process-wide state, the back ends and the windows, shows the Loader and
// runs the event loop. `before_start`, when set, sees the Loader window just before
// its start-up runs (the start-up benchmark watches it for its first paint).
int RunDesktop(const std::string& program_folder, const std::function<void(LoaderWindow&)>& before_start = {});
}  // namespace vornak
