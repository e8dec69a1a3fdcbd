#pragma once
// A mixer under test: the real SoundBank over an audio device that records what it is
// told (the edge a table test reads), and the two kinds of control the mixer reads.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/editor_core.h"
#include "input/pedal_input.h"
#include "loader/catalog.h"
#include "platform/failure.h"
#include "recording_host.h"

namespace vornak::test {

// Every call made on a buffer, in order, as "<slot> volume <mB>", "<slot> frequency <Hz>",
// "<slot> play", "<slot> stop", and each buffer made ("load <path>"); values outside the
// real device's ranges are refused as it refuses them. The controls log here too.
struct AudioLog {
  std::vector<std::string> calls;
  std::vector<std::string> ForSlot(int slot) const {
    std::vector<std::string> out;
    const std::string prefix = std::to_string(slot) + " ";
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
  }
};

class RecordingBuffer : public AudioBuffer {
 public:
  RecordingBuffer(AudioLog& log, int slot) : m_log(log), m_slot(slot) {}
  void Play(bool) override { m_log.calls.push_back(std::to_string(m_slot) + " play"); }
  void Stop() override { m_log.calls.push_back(std::to_string(m_slot) + " stop"); }
  void SetFrequency(int32_t hz) override {
    m_log.calls.push_back(std::to_string(m_slot) + " frequency " + std::to_string(hz));
    if (hz < 100 || hz > 200000) throw Failure("frequency refused");
  }
  void SetVolume(int32_t mb) override {
    m_log.calls.push_back(std::to_string(m_slot) + " volume " + std::to_string(mb));
    if (mb < -10000 || mb > 0) throw Failure("volume refused");
  }
  void SetFader(int32_t mb) override {
    m_log.calls.push_back(std::to_string(m_slot) + " fader " + std::to_string(mb));
    if (mb < -10000 || mb > 0) throw Failure("fader refused");
  }

 private:
  AudioLog& m_log;
  int m_slot;
};

// Buffers are named by the last character of the path: "…/s3" is slot 3's.
class RecordingDevice : public AudioDevice {
 public:
  explicit RecordingDevice(AudioLog& log) : m_log(log) {}
  std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string& path) override {
    m_log.calls.push_back("load " + path);
    return std::make_unique<RecordingBuffer>(m_log, path.back() - '0');
  }

 private:
  AudioLog& m_log;
};

class NoControllers : public ControllerSource {
 public:
  void Create() override {}
  std::vector<std::string> ListAttached() override { return {}; }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string&) override { throw Failure("no controllers"); }
};

// The controls as plain values: what the mixer reads (ENABLE boxes, throttle buttons),
// the grid's texts without change handling, and a log of what the previews set.
class MixerControls : public EditorView {
 public:
  explicit MixerControls(AudioLog& log) : m_log(log) {}
  std::array<bool, kSlotCount> enable{true, true, true, true, true, true, true};
  int throttle = 0;  // the selected OptThrottle
  std::array<std::array<std::string, kSlotCount>, 4> texts;
  int32_t scroll = 0;

  std::string BoxText(int column, int row) const override { return texts[column - 1][row]; }
  void SetBoxText(int column, int row, const std::string& text) override { texts[column - 1][row] = text; }
  bool EnableTicked(int slot) const override { return enable[slot]; }
  bool ThrottleSelected(int index) const override { return index == throttle; }
  void SetControlEnabled(EditorControl control, bool enabled) override {
    m_log.calls.push_back("control " + std::to_string(static_cast<int>(control)) + (enabled ? " on" : " off"));
  }
  int32_t ScrollValue() const override { return scroll; }
  void SetScrollRange(int16_t minimum, int16_t maximum, int16_t small, int16_t large) override {
    m_log.calls.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum) + " " +
                          std::to_string(small) + " " + std::to_string(large));
    scroll = std::clamp<int32_t>(scroll, std::min(minimum, maximum), std::max(minimum, maximum));
  }
  void SetTach(const std::string& text) override { m_log.calls.push_back("tach '" + text + "'"); }
  // What each mixing pass reported to the view, and how often the rest was told.
  std::vector<std::pair<int16_t, PassSent>> sent;
  int cleared = 0;
  int grid_changes = 0;
  void ShowSent(int16_t engine_rpm, const PassSent& pass) override { sent.emplace_back(engine_rpm, pass); }
  void ClearSent() override { ++cleared; }
  void GridChanged() override { ++grid_changes; }
  void SetSoundHint(int, const std::string&) override {}
  void SetModChassisCaption(const std::string&) override {}
  void HideLoader() override {}
  void ShowLoader() override {}
  void CloseEditor() override {}

 private:
  AudioLog& m_log;
};

struct MixerWorld {
  RecordingHost host;
  EditorState state;
  PedalPlayState pedal_play;
  AudioLog log;
  SoundBank bank{host, [this] { return std::make_unique<RecordingDevice>(log); }};
  NoControllers source;
  PedalInput pedal{host, source};
  MixerControls controls{log};
  EditorCore core{state, pedal_play, bank, pedal, host, controls};
  ChassisSetting& setting = core.Setting();  // what the grid stores and the mixer reads

  MixerWorld() {
    bank.InitSoundBank();
    for (int16_t s = 0; s < kSlotCount; ++s) bank.LoadSlot("s" + std::to_string(s), s);
    // Every slot starts inaudible and out of the way: type 0.
    for (auto& p : setting.SoundParams) p = {0, 1000, 9000, 100};
  }
  void SetRpm(int16_t rpm) {
    state.EngineRpm = rpm;
    state.PlaybackFrequency = PlaybackFrequencyOf(rpm);
  }
  std::vector<std::string> Mix() {
    log.calls.clear();
    core.MixEngineSound();
    return log.calls;
  }
};

}  // namespace vornak::test
