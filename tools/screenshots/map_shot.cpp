// Renders the editor window with its RPM map on the first car of a simulator folder
// and saves it as a PNG, idle or during a slider preview (needle and meters showing,
// Snd5's ENABLE box cleared, off throttle):
//   map_shot SIM_FOLDER OUT.png [idle|slider] [SCALE]
// SCALE is the device pixel ratio of the picture (1 unless given), to see the map drawn
// sharp at a high scale factor. The audio goes to OpenAL Soft's loopback device.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/editor_window.h"
#include "gui/loader_window.h"
#include "gui/qt_host.h"
#include "input/pedal_input.h"
#include "loader/loader.h"

namespace {

class ShotHost : public vornak::QtHost {
 public:
  void ShowMessage(const std::string& text, vornak::Icon, const std::string& title) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: map_shot SIM_FOLDER OUT.png [idle|slider] [SCALE]\n");
    return 2;
  }
  const std::string mode = argc >= 4 ? argv[3] : "idle";
  const std::string out = argv[2];
  if (argc == 5) qputenv("QT_SCALE_FACTOR", argv[4]);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");

  ShotHost host;
  vornak::Loader loader(argv[1], host);
  vornak::LoaderWindow main_window(loader, host);
  main_window.FormLoad();
  vornak::SoundBank bank(host,
                         [] { return std::unique_ptr<vornak::AudioDevice>(vornak::OpenAlLoopbackDevice::Open()); });
  vornak::SdlControllers controllers;
  vornak::PedalInput pedal(host, controllers);
  vornak::EditorState state;
  vornak::PedalPlayState pedal_play;
  vornak::EditorWindow editor(state, pedal_play, bank, pedal, host, main_window);
  editor.Core().Open(vornak::EditedCar{loader.SimFolder(), loader.Sel}, loader.Chassis);
  editor.ShowEditor();
  if (!editor.IsOpen()) return 1;

  auto save = [&] {
    const bool saved = editor.grab().save(QString::fromStdString(out));
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", out.c_str(), editor.width(), editor.height());
    std::fflush(nullptr);
    // A preview loop may still be running underneath: end here.
    std::_Exit(saved ? 0 : 1);
  };
  auto* slider = editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* scroll = editor.findChild<QScrollBar*>("HScroll1");
  if (mode == "slider") {
    editor.findChild<QCheckBox*>("Check1_5")->click();
    QTimer::singleShot(0, slider, &QPushButton::click);
    auto* off = editor.findChild<QRadioButton*>("OptThrottle_1");
    QTimer::singleShot(100, off, [off] { off->click(); });
    // Into the crossfade of slots 0 and 1, where the meters differ most.
    QTimer::singleShot(150, scroll, [scroll] { scroll->setValue(4700); });
    QTimer::singleShot(400, &editor, save);
  } else {
    QTimer::singleShot(100, &editor, save);
  }
  return QApplication::exec();
}
