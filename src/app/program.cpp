#include "app/program.h"

#include <utility>

#include "loader/install.h"

namespace vornak {

Program::Program(Host& host, AudioDeviceFactory audio, ControllerSource& controllers, const std::string& sim_folder)
    : loader(g, host),
      main_window(loader, host),
      bank(host, std::move(audio)),
      pedal(host, controllers),
      editor(g, editor_state, pedal_play, bank, pedal, host, main_window) {
  g.ProgramFolder = sim_folder;
  main_window.OnSave = [this] { SaveClick(loader); };
  main_window.OnDeleteSave = [this] { DeleteSaveClick(loader); };
  main_window.OnEdit = [this] { OpenEditor(); };
}

void Program::Start() {
  main_window.FormLoad();
  main_window.ShowCentred();
}

void Program::OpenEditor() {
  main_window.hide();
  editor.ShowEditor();
}

}  // namespace vornak
