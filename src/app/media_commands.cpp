/*
 * Fills the command table by position, so the order must stay that of MediaCommands' fields.
 */
#include "app/program_modules.h"

namespace vornak {

MediaCommands LinkedMediaCommands() { return {RunRender, RunCheck, RunExport, RunImport}; }

}  // namespace vornak
