#include "app/program.h"

#include "app/prep_back_ends.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "backends/sound_archive.h"
#include "backends/sweep_render.h"
#include "editor/render.h"
#include "loader/loader_install.h"
#include "loader/sound_set.h"
#include "platform/failure.h"

namespace vornak {
namespace {

// What "Match loudness" compares: the sweep rendered as a render plays it, and measured.
double MeasureSweepLoudness(const RenderRequest& request) {
  RenderRequest sweep = request;
  sweep.out_path = "(measured, not written)";  // a plan names a file; this one writes none
  return SweepLoudness(PlanRender(sweep));
}

}  // namespace

Program::Program(Host& host, AudioDeviceFactory audio, ControllerSource& controllers, const std::string& sim_folder)
    : host(host),
      loader(sim_folder, host),
      main_window(loader, host),
      bank(host, std::move(audio)),
      pedal(host, controllers),
      editor(editor_state, pedal_play, bank, pedal, host, main_window) {
  // Done hands the edited setting back: it is what the Loader's Save installs.
  editor.Core().OnDone = [this](const ChassisSetting& setting) { loader.Chassis = setting; };
  editor.Core().Comparison().MeasureLoudness = MeasureSweepLoudness;
  main_window.OnSave = [this] { SaveClick(loader); };
  main_window.OnDeleteSave = [this] { DeleteSaveClick(loader); };
  main_window.OnEdit = [this] { OpenEditor(); };
  main_window.OnImport = [this](const std::string& archive) { ImportSoundSet(archive); };
  // What the Editor's preparation knows of a recording comes from the back ends.
  editor.Core().Prep().BackEnds = ProgramPrepBackEnds();
}

void Program::Start() {
  main_window.FormLoad();
  main_window.ShowCentred();
}

void Program::OpenEditor() {
  main_window.hide();
  // The editor is loaded with the selected car before it is shown.
  editor.Core().Open(EditedCar{loader.SimFolder(), loader.Sel}, loader.Chassis);
  editor.ShowEditor();
}

void Program::ImportSoundSet(const std::string& archive) {
  uint64_t archive_bytes = 0;
  std::vector<SoundSetEntry> entries;
  try {
    entries = ReadSoundArchiveFile(archive, &archive_bytes);
  } catch (const Failure& failure) {
    host.ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    return;
  }
  if (!main_window.RunImportDialog(std::move(entries), archive_bytes, archive)) return;
  // As clicking the car: its profile, now the imported one, and the options file are read again.
  if (loader.SelectedCar() >= 0) loader.CarClick(loader.SelectedCar());
  main_window.Sync();
  // Yes runs the Save button's own handler, as a click on it would.
  if (main_window.ConfirmInstall &&
      main_window.ConfirmInstall(
          "The sound set was imported; Restore can undo it.\n\nInstall these sounds now, as Save Sounds does?") &&
      main_window.OnSave)
    main_window.OnSave();
}

}  // namespace vornak
