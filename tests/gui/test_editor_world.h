#pragma once
// The editor as a user meets it: the real windows on the offscreen platform, the
// real SoundBank on OpenAL Soft's loopback device, the real SDL2 controller source,
// and a chassis folder with real WAV recordings in a temporary folder.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "backends/openal_device.h"
#include "audio/sound_bank.h"
#include "gui/editor_window.h"
#include "gui/file_picker_window.h"
#include "input/pedal_input.h"
#include "backends/sdl_controllers.h"
#include "gui/loader_window.h"
#include "loader/profile.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak::test {

// A mono 16-bit PCM WAV of a sine tone: `cycles` whole cycles per second, so that the
// looped recording has no seam.
inline std::string SineWav(int rate, int cycles, double seconds = 1.0, double amplitude = 0.5) {
  const int frames = static_cast<int>(rate * seconds);
  std::string data;
  for (int i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * cycles * i / rate)));
    data.push_back(static_cast<char>(s & 0xff));
    data.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
         u16(2) + u16(16) + "data" + u32(data.size()) + data;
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

struct EditorWorld {
  TempDir dir;
  RecordingHost host;
  Globals g;
  Loader loader{g, host};
  LoaderWindow main_window{loader, host};
  EditorState state;
  PedalPlayState pedal_play;
  SoundBank bank{host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open(kRenderRate)); }};
  SdlControllers controllers;
  PedalInput pedal{host, controllers};
  std::unique_ptr<EditorWindow> editor;
  std::vector<std::string> trace;

  // Every slot's recording is a sine of 441 Hz at 22050 Hz, except where `cycles` says.
  explicit EditorWorld(const SoundParamTable& params, std::array<int, kSlotCount> cycles = {441, 441, 441, 441, 441,
                                                                                            441, 441}) {
    g.ProgramFolder = dir.Path();
    FillCatalog(g);
    std::array<std::string, kSlotCount> names;
    for (int s = 0; s < kSlotCount; ++s) names[s] = "tone" + std::to_string(s) + ".wav";
    const std::string chassis =
        "sound/QELTA/" + g.Catalog.ModFolder[0] + "/" + g.Catalog.ChassisFolder[0][0] + "/";
    dir.Write(chassis + "qelta.ini", FormatProfile(params, names));
    for (int s = 0; s < kSlotCount; ++s) dir.Write(chassis + names[s], SineWav(22050, cycles[s]));
    dir.Write("Mods/JEX+/" + g.Catalog.ModFolder[0] + "/options/Q3M Engine Sound v1.00.xml", "<x/>\r\n");
    main_window.FormLoad();
    main_window.ShowCentred();
    editor = std::make_unique<EditorWindow>(g, state, pedal_play, bank, pedal, host, main_window);
    editor->Core().Trace = &trace;
    host.messages.clear();
  }
  ~EditorWorld() { editor.reset(); }

  // The Loader's Editor button, as the program wires it.
  bool Open() {
    main_window.hide();
    editor->ShowEditor();
    return editor->IsOpen();
  }
  template <typename W>
  W* Find(const std::string& name) {
    return editor->findChild<W*>(QString::fromStdString(name));
  }
  QLineEdit* Box(int column, int row) { return Find<QLineEdit>("Text" + std::to_string(column) + "_" + std::to_string(row)); }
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

}  // namespace vornak::test
