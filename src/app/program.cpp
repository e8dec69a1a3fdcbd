#include "app/program.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "loader/car_engine.h"
#include "backends/recording_facts_file.h"
#include "backends/recording_prep_file.h"
#include "loader/loader_install.h"

namespace vornak {
namespace {

std::string BareName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
  // What the Editor's preparation knows of a recording comes from the back ends here.
  PrepBackEnds& prep = editor.Core().Prep().BackEnds;
  prep.Analyse = [](const std::string& path, int cylinders) { return AnalyseRecordingFile(path, cylinders); };
  prep.ReadCylinders = [](const std::string& sound_dir) { return ReadCylinderCount(sound_dir); };
  prep.WriteCylinders = [](const std::string& sound_dir, int cylinders) { WriteCylinderCount(sound_dir, cylinders); };
  prep.Tune = [](const std::string& path, int cylinders) {
    const TunedRecording made = TuneRecordingFile(path, TunedFileName(path), cylinders);
    return PreparedRecording{BareName(made.out_path), "Tuned for " + std::to_string(std::lround(made.rpm)) +
                                                          " rpm: resampled from " + std::to_string(made.from_rate) +
                                                          " Hz to " + std::to_string(made.to_rate) + " Hz, written as " +
                                                          BareName(made.out_path) + "."};
  };
  prep.Loop = [](const std::string& path, int cylinders) {
    const LoopedRecording made = LoopRecordingFile(path, LoopFileName(path), cylinders);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", made.Seconds());
    return PreparedRecording{BareName(made.out_path), "A loop of " + std::to_string(made.cycles) +
                                                          " engine cycles (" + seconds + " s), written as " +
                                                          BareName(made.out_path) + "."};
  };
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
