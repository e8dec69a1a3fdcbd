#include "input/pedal_input.h"
