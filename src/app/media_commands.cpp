#include "app/program_modules.h"

namespace vornak {

MediaCommands LinkedMediaCommands() { return {RunRender, RunCheck}; }

}  // namespace vornak
