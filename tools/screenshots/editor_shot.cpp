// Renders the editor window on the first car of a simulator folder and saves it as a
// PNG, idle, during a slider preview, during a pedal preview driven by a virtual SDL
// joystick, or during a slider preview of an A/B comparison (B made from A, two of its
// on-throttle volumes lowered, loudness matched, B shown over A's outline; ab_score
// also after twelve right blind answers):
//   editor_shot SIM_FOLDER OUT.png [idle|slider|pedal|ab|ab_score]
// The audio goes to OpenAL Soft's loopback device, so no sound hardware is needed.
#include <SDL.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/qt_host.h"

namespace {

SDL_Joystick* g_pedal = nullptr;

// The raw axis value that reads as `reading` on the 0..255 scale.
void SetPedal(int reading) {
  if (g_pedal) SDL_JoystickSetVirtualAxis(g_pedal, 0, static_cast<Sint16>(257 * reading - 32768));
}

// Message boxes go to stderr; the calibration prompts move the virtual pedal as a
// user would (released 255, fully down 0).
class ShotHost : public vornak::QtHost {
 public:
  void ShowMessage(const std::string& text, vornak::Icon, const std::string& title) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    if (text.rfind("Fully depress", 0) == 0) SetPedal(0);
    if (text.rfind("Release your", 0) == 0) SetPedal(255);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: editor_shot SIM_FOLDER OUT.png [idle|slider|pedal|ab|ab_score]\n");
    return 2;
  }
  const std::string mode = argc == 4 ? argv[3] : "idle";
  const std::string out = argv[2];
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  if (mode == "pedal") {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 1;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_THROTTLE, 1, 0, 0);
    g_pedal = index < 0 ? nullptr : SDL_JoystickOpen(index);
    if (!g_pedal) return 1;
    SetPedal(255);
  }

  ShotHost host;
  vornak::SdlControllers controllers;
  vornak::Program program(
      host, [] { return std::unique_ptr<vornak::AudioDevice>(vornak::OpenAlLoopbackDevice::Open()); }, controllers,
      argv[1]);
  vornak::EditorWindow& editor = program.editor;
  program.main_window.FormLoad();
  program.OpenEditor();
  if (!editor.IsOpen()) return 1;

  auto save = [&] {
    const bool saved = editor.grab().save(QString::fromStdString(out));
    std::printf("%s %s\n", saved ? "saved" : "could not save", out.c_str());
    std::fflush(nullptr);
    // The preview loop is still running underneath: end here.
    std::_Exit(saved ? 0 : 1);
  };
  auto* slider = editor.findChild<QPushButton*>("CmdSliderPlay");
  auto* pedal_play_button = editor.findChild<QPushButton*>("CmdPedalPlay");
  auto* scroll = editor.findChild<QScrollBar*>("HScroll1");
  if (mode == "slider") {
    QTimer::singleShot(0, slider, &QPushButton::click);
    QTimer::singleShot(150, scroll, [scroll] { scroll->setValue(6300); });
    QTimer::singleShot(400, &editor, save);
  } else if (mode == "ab" || mode == "ab_score") {
    editor.findChild<QPushButton*>("CopyAToB")->click();
    editor.findChild<QPushButton*>("ABSwitch")->click();
    editor.findChild<QLineEdit*>("Text4_0")->setText("80");  // the crossfade pair, on throttle
    editor.findChild<QLineEdit*>("Text4_5")->setText("25");
    editor.findChild<QCheckBox*>("MatchLoudness")->setChecked(true);
    if (mode == "ab_score") {
      // Twelve blind answers, all right, then the score beside the matched loudness.
      auto* blind = editor.findChild<QCheckBox*>("Blind");
      blind->setChecked(true);
      for (int i = 0; i < 12; ++i) {
        const bool heard_a = editor.Core().Comparison().HeardSide() == vornak::AbSide::A;
        editor.findChild<QPushButton*>(heard_a ? "AnswerA" : "AnswerB")->click();
        if (i < 11) editor.findChild<QPushButton*>("ABSwitch")->click();
      }
      blind->setChecked(false);
    }
    QTimer::singleShot(0, slider, &QPushButton::click);
    QTimer::singleShot(150, scroll, [scroll] { scroll->setValue(6300); });
    QTimer::singleShot(400, &editor, save);
  } else if (mode == "pedal") {
    QTimer::singleShot(0, pedal_play_button, &QPushButton::click);
    QTimer::singleShot(100, [] { SetPedal(90); });  // about two thirds down
    QTimer::singleShot(1500, &editor, save);
  } else {
    QTimer::singleShot(100, &editor, save);
  }
  return QApplication::exec();
}
