// The media module: the commands whose runs bring the audio and archive libraries (each
// registers its run in its own file, MediaCommandRun), entered through VornakMediaCommand.
#include "app/program_modules.h"

extern "C" VORNAK_MODULE_ENTRY const vornak::MediaRun* VornakMediaCommand(const char* name) {
  return vornak::LinkedMediaRun(name);
}
