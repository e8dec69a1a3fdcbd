// OpenAL Soft back end of the audio device.
#include "audio/audio_device.h"
