#pragma once
// The Loader's side of the install: its two buttons build the request from the
// window's state and run it.
#include <string>

#include "loader/install.h"
#include "loader/loader.h"
#include "loader/options_file.h"

namespace vornak {

// The request for the Loader's selection with the lines the window holds, as its dry
// run would plan it. Throws InstallRefused when they are not the selected mod's.
InstallRequest LoaderInstallRequest(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr);

// The plan for the Loader's selection and the lines it holds; writes nothing.
InstallPlan PlanInstall(Loader& loader, bool delete_exe = false);

// The install of the Loader's selection: reads the options file again first (the caller
// holds the lock); when it changed since the Loader read it, the install is refused, the
// new lines are taken and nothing else is changed. Then RunInstallRequest; the Loader's
// OptionsFileLines then hold the lines written. Gives the options entries patched.
OptionsPatch RunInstallSteps(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr,
                             std::string* note = nullptr);

// The install command: the steps above, then the end of the program; or the message
// that stopped them, and a return.
void InstallSounds(Loader& loader, bool delete_exe = false, const InstallBackup* backup = nullptr);

// The Loader's two install buttons; each holds an InstallLock throughout and backs up
// the files it changes before the first change.
void SaveClick(Loader& loader);
void DeleteSaveClick(Loader& loader);

}  // namespace vornak
