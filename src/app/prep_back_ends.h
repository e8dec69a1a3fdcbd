#pragma once
// The back ends the Editor's preparation of recordings is handed: the engine speed and
// loudness of a file, the cylinder count beside a car's sounds, tune and loop.
#include "editor/preparation.h"

namespace vornak {

PrepBackEnds ProgramPrepBackEnds();

}  // namespace vornak
