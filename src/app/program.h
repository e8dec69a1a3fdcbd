#pragma once
#include <string>

#include "audio/audio_device.h"
#include "audio/sound_bank.h"
#include "editor/editor_state.h"
#include "gui/editor_window.h"
#include "gui/loader_window.h"
#include "input/controller_source.h"
#include "input/pedal_input.h"
#include "loader/loader.h"

namespace vornak {

// The program's process-wide objects, each made once in the order they depend on one
// another, with the Loader's three buttons wired as the program runs them. The parts
// at the edge come in from outside: the desktop hands over the Qt host, OpenAL Soft's
// default device and SDL2's joysticks; a test its recording host, a loopback device or
// a scripted controller source. Those must outlive the Program.
struct Program {
  Program(Host& host, AudioDeviceFactory audio, ControllerSource& controllers, const std::string& sim_folder);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The Loader's start-up on the simulator folder, then the Loader shown centred.
  void Start();
  // What the Loader's Edit button does: hides the Loader and opens the Editor.
  void OpenEditor();
  // What the Loader's Import… does with the archive chosen: read, its changes listed for
  // the selected car and imported on the user's word; then the car is read again, as a
  // click on it reads it, and the install offered.
  void ImportSoundSet(const std::string& archive);

  Host& host;

  Loader loader;
  LoaderWindow main_window;
  SoundBank bank;
  PedalInput pedal;
  EditorState editor_state;
  PedalPlayState pedal_play;
  EditorWindow editor;
};

}  // namespace vornak
