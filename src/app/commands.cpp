// The program's subcommands: one row each, in the order the help lists them. Each row is
// made by the subcommand's own file (app/cli_*.h).
#include "app/cli_check.h"
#include "app/cli_export.h"
#include "app/cli_import.h"
#include "app/cli_install.h"
#include "app/cli_list.h"
#include "app/cli_loop.h"
#include "app/cli_propose.h"
#include "app/cli_render.h"
#include "app/cli_restore.h"
#include "app/cli_tune.h"
#include "app/command_table.h"

namespace vornak {

const CommandTable& BuiltInCommands() {
  static const CommandTable commands = {
      ListCommand(),   InstallCommand(), RestoreCommand(), BackupsCommand(),
      RenderCommand(), CheckCommand(),   ExportCommand(),  ImportCommand(),
      TuneCommand(),   LoopCommand(),    ProposeCommand(),
  };
  return commands;
}

}  // namespace vornak
