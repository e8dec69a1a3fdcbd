#include "audio/sound_bank.h"
