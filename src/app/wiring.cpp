/*
 * Builds the state, back ends and both windows as locals of one function, joins them by references
 * and callbacks, then runs Qt's event loop. The caller must already have made the QApplication.
 */
#include "app/wiring.h"

#include <QApplication>

#include "backends/openal_device.h"
#include "audio/sound_bank.h"
#include "editor/editor_state.h"
#include "gui/editor_window.h"
#include "input/pedal_input.h"
#include "backends/sdl_controllers.h"
#include "loader/globals.h"
#include "loader/install.h"
#include "loader/loader.h"
#include "gui/loader_window.h"
#include "gui/qt_host.h"

namespace vornak {

int RunDesktop(const std::string& program_folder, const std::function<void(LoaderWindow&)>& before_start) {
  QtHost host;
  // Locals are destroyed in reverse order, so the editor goes before everything it was handed.
  Globals g;
  g.ProgramFolder = program_folder;
  Loader loader(g, host);
  LoaderWindow main_window(loader, host);
  main_window.OnSave = [&loader] { SaveClick(loader); };
  main_window.OnDeleteSave = [&loader] { DeleteSaveClick(loader); };
  SoundBank bank(host, OpenAlDefaultDeviceFactory());
  SdlControllers controllers;
  PedalInput pedal(host, controllers);
  EditorState editor_state;
  PedalPlayState pedal_play;
  EditorWindow editor(g, editor_state, pedal_play, bank, pedal, host, main_window);
  main_window.OnEdit = [&main_window, &editor] {
    main_window.hide();
    editor.ShowEditor();
  };
  // Runs with the callbacks set but before FormLoad; an empty function is skipped.
  if (before_start) before_start(main_window);
  main_window.FormLoad();
  main_window.ShowCentred();
  return QApplication::exec();
}

}  // namespace vornak
