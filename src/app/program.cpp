#include "app/program.h"

#include <utility>

#include "loader/loader_install.h"

namespace vornak {

Program::Program(Host& host, AudioDeviceFactory audio, ControllerSource& controllers, const std::string& sim_folder)
    : loader(sim_folder, host),
      main_window(loader, host),
      bank(host, std::move(audio)),
      pedal(host, controllers),
      editor(editor_state, pedal_play, bank, pedal, host, main_window) {
  // Done hands the edited setting back: it is what the Loader's Save installs.
  editor.Core().OnDone = [this](const ChassisSetting& setting) { loader.Chassis = setting; };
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
  editor.Core().Open(EditedCar{loader.SimFolder(), loader.Sel}, loader.Chassis);
  editor.ShowEditor();
}

}  // namespace vornak
