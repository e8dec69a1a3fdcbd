// Renders the sound file picker on the first car's sound folder of a simulator
// folder, as it opens (no file chosen, Select disabled) or with the second file chosen
// by the arrow keys, and saves it as a PNG:
//   picker_shot SIM_FOLDER OUT.png [opened|chosen]
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <string>

#include "audio/sound_bank.h"
#include "gui/file_picker.h"
#include "gui/file_picker_window.h"
#include "gui/qt_host.h"
#include "loader/catalog.h"

int main(int argc, char** argv) {
  const std::string state = argc == 4 ? argv[3] : "opened";
  if ((argc != 3 && argc != 4) || (state != "opened" && state != "chosen")) {
    std::fprintf(stderr, "usage: picker_shot SIM_FOLDER OUT.png [opened|chosen]\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  vornak::QtHost host;
  vornak::ChassisSetting setting;
  // Nothing is loaded while the window is only looked at: the bank needs no device.
  vornak::SoundBank bank(host, {});
  vornak::OpenFilePicker(setting, bank, host, vornak::ChassisSoundDir(argv[1], 0, 0), 2, {});
  vornak::FilePickerWindow* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* picker = qobject_cast<vornak::FilePickerWindow*>(w)) window = picker;
  if (!window) return 1;
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return 1;
  if (auto* files = window->findChild<QListWidget*>("filList"); files && state == "chosen")
    for (int i = 0; i < 2; ++i) QTest::keyClick(files, Qt::Key_Down);
  QApplication::processEvents();
  const bool saved = window->grab().save(argv[2]);
  std::printf("%s %s\n", saved ? "saved" : "could not save", argv[2]);
  return saved ? 0 : 1;
}
