/*
 * Hands out the linked media runs as one value, matched by position.
 */
#include "app/program_modules.h"

namespace vornak {

MediaCommands LinkedMediaCommands() {
  return {RunRender, RunCheck, RunPropose, RunExport, RunImport, RunTune, RunLoop};
}

}  // namespace vornak
