#pragma once
// The editor as a user meets it: the real windows on the offscreen platform, the
// real SoundBank on OpenAL Soft's loopback device, the real SDL2 controller source,
// and a chassis folder with real WAV recordings in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/program.h"
#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/editor_window.h"
#include "gui/file_picker_window.h"
#include "gui/loader_window.h"
#include "input/pedal_input.h"
#include "loader/profile.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak::test {

// A mono 16-bit PCM WAV of a sine tone: `cycles` whole cycles per second, so that the
// looped recording has no seam.
inline std::string SineWav(int rate, int cycles, double seconds = 1.0, double amplitude = 0.5) {
  return wav::Recording(wav::Encoding::Pcm16, 1, rate,
                        wav::Sine(rate, cycles, static_cast<int>(rate * seconds), amplitude));
}

// Rendered stereo frames: the left channel's tone and level.
struct Heard {
  double hz = 0;
  double rms = 0;
};
inline Heard Listen(const std::vector<float>& stereo, int rate) {
  Heard h;
  const size_t frames = stereo.size() / 2;
  int crossings = 0;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) {
    const float x = stereo[2 * i];
    sum += double{x} * x;
    if (i > 0 && (stereo[2 * (i - 1)] < 0) != (x < 0)) ++crossings;
  }
  h.rms = frames ? std::sqrt(sum / frames) : 0;
  h.hz = crossings / 2.0 * rate / static_cast<double>(frames);
  return h;
}

inline constexpr int kRenderRate = 48000;

// Every slot's recording a sine of 441 Hz at 22050 Hz.
inline constexpr std::array<int, kSlotCount> kSameTones = {441, 441, 441, 441, 441, 441, 441};

// The program's objects as the program builds them (Program), on a recording host,
// the loopback device and, unless a test hands in another controller source, SDL2.
struct EditorWorld {
  TempDir dir;
  RecordingHost host;
  SdlControllers controllers;
  std::vector<std::string> trace;  // outlives the program: the editor notes into it
  Program program;
  Loader& loader = program.loader;
  LoaderWindow& main_window = program.main_window;
  EditorState& state = program.editor_state;
  PedalPlayState& pedal_play = program.pedal_play;
  SoundBank& bank = program.bank;
  PedalInput& pedal = program.pedal;
  EditorWindow& editor = program.editor;
  // The setting the Editor edits, and the Loader's, which Done hands it back to.
  ChassisSetting& edited = program.editor.Core().Setting();
  ChassisSetting& chassis = program.loader.Chassis;
  std::string ChassisDir() const { return ChassisSoundDir(program.loader.SimFolder(), program.loader.Sel); }

  // Each slot's recording is a sine of `cycles` Hz at 22050 Hz.
  explicit EditorWorld(const SoundParamTable& params, std::array<int, kSlotCount> cycles = kSameTones,
                       ControllerSource* source = nullptr)
      : program(
            host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open(kRenderRate)); },
            source ? *source : controllers, dir.Path()) {
    std::array<std::string, kSlotCount> names;
    for (int s = 0; s < kSlotCount; ++s) names[s] = "tone" + std::to_string(s) + ".wav";
    const std::string chassis =
        "sound/QELTA/" + BuiltInCatalog().ModFolder[0] + "/" + BuiltInCatalog().ChassisFolder[0][0] + "/";
    dir.Write(chassis + "qelta.ini", FormatProfile(params, names));
    for (int s = 0; s < kSlotCount; ++s) dir.Write(chassis + names[s], SineWav(22050, cycles[s]));
    dir.Write("Mods/JEX+/" + BuiltInCatalog().ModFolder[0] + "/options/Q3M Engine Sound v1.00.xml", "<x/>\r\n");
    program.Start();
    editor.Core().Trace = &trace;
    host.messages.clear();
  }

  // The Loader's Editor button, as the program wires it.
  bool Open() {
    main_window.OnEdit();
    return editor.IsOpen();
  }
  template <typename W>
  W* Find(const std::string& name) {
    return editor.findChild<W*>(QString::fromStdString(name));
  }
  QLineEdit* Box(int column, int row) {
    return Find<QLineEdit>("Text" + std::to_string(column) + "_" + std::to_string(row));
  }
  std::string BoxText(int column, int row) { return Box(column, row)->text().toStdString(); }
  QPushButton* Button(const std::string& name) { return Find<QPushButton>(name); }
  std::string Tach() { return Find<QLabel>("Tach")->text().toStdString(); }
  QScrollBar* Scroll() { return Find<QScrollBar>("HScroll1"); }

  OpenAlLoopbackDevice& Device() { return *dynamic_cast<OpenAlLoopbackDevice*>(bank.Device()); }
  // What the device plays over the next `seconds`, after letting gain ramps settle.
  Heard Render(double seconds = 0.2) {
    Device().Render(1024);
    return Listen(Device().Render(static_cast<int>(kRenderRate * seconds)), kRenderRate);
  }
  std::vector<Message> MessagesWith(const std::string& text) const {
    std::vector<Message> out;
    for (const auto& m : host.messages)
      if (m.text == text) out.push_back(m);
    return out;
  }
};

// Seven slots of one kind; tests change the rows they care about.
inline SoundParamTable Params(std::array<int16_t, 4> each) {
  SoundParamTable p;
  p.fill(each);
  return p;
}

// One pitched channel in slot 2 over 1000..9000; everything else silent.
inline SoundParamTable OneChannel() {
  SoundParamTable p = Params({0, 1000, 9000, 100});
  p[0] = {0, 1000, 5000, 100};
  p[1] = {0, 4000, 9000, 100};
  p[2] = {2, 1000, 9000, 100};
  return p;
}

// The keyboard's view of the window: where the focus is, and moving it as a user does.
inline QWidget* Focus() { return QApplication::focusWidget(); }
inline std::string FocusName() { return Focus() ? Focus()->objectName().toStdString() : "(none)"; }

// Opens the editor and waits until it takes the keyboard.
inline void OpenActive(EditorWorld& w) {
  ASSERT_TRUE(w.Open());
  w.editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.editor));
}

// Tab from wherever the focus is until it reaches `target`; false when it never does.
inline bool TabTo(QWidget* target) {
  for (int i = 0; i < 80 && Focus() != target; ++i) QTest::keyClick(Focus(), Qt::Key_Tab);
  return Focus() == target;
}

}  // namespace vornak::test
