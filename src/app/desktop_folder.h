#pragma once
#include <string>

#include "platform/host.h"

namespace vornak {

// The window program's simulator folder: --sim-folder (`given`, remembered when it holds
// the layout), the program's own folder when it holds the layout, the remembered one, or
// the user's choice in the folder dialog, proposed from the usual Wine prefixes and then
// remembered. `choose_again` skips straight to the dialog. Empty when the user cancels.
std::string DesktopSimFolder(const std::string& given, bool choose_again, const std::string& program_folder,
                             Host& host);

}  // namespace vornak
