// SDL2 back end of the controller source.
#include "input/controller_source.h"
