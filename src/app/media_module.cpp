// The media module: render, check, export and import with the audio libraries they need, entered through
// VornakMediaCommands.
#include "app/program_modules.h"

extern "C" __attribute__((visibility("default"))) const vornak::MediaCommands* VornakMediaCommands() {
  static const vornak::MediaCommands commands = vornak::LinkedMediaCommands();
  return &commands;
}
