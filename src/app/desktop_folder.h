#pragma once
#include <string>

#include "platform/host.h"

namespace vornak {

// The window program's simulator folder, the first that serves of: --sim-folder (`given`,
// remembered as an absolute path when it holds the layout), the program's own folder when
// it holds the layout, the current folder when it does, the remembered one when it still
// does; else the user's choice in the folder dialog, proposed from the installations found
// in the usual Wine prefixes and then remembered. The dialog says why it is asked when
// `given` lacks the layout or the remembered folder has gone. `choose_again` skips straight
// to the dialog. Empty when the user cancels.
std::string DesktopSimFolder(const std::string& given, bool choose_again, const std::string& program_folder,
                             Host& host);

}  // namespace vornak
