#pragma once
// A mixer under test: the real SoundBank over an audio device that records what it is
// told (the edge a table test reads), and the two kinds of control the mixer reads.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/editor_core.h"
#include "input/pedal_input.h"
#include "loader/globals.h"
#include "recording_host.h"

namespace vornak::test {

// Every call made on a buffer, in order, as "<slot> volume <mB>" / "<slot> frequency <Hz>";
// values outside the real device's ranges are refused as it refuses them.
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
  bool Play(bool) override { return true; }
  bool Stop() override { return true; }
  bool SetFrequency(int32_t hz) override {
    m_log.calls.push_back(std::to_string(m_slot) + " frequency " + std::to_string(hz));
    return hz >= 100 && hz <= 200000;
  }
  bool SetVolume(int32_t mb) override {
    m_log.calls.push_back(std::to_string(m_slot) + " volume " + std::to_string(mb));
    return mb >= -10000 && mb <= 0;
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
    return std::make_unique<RecordingBuffer>(m_log, path.back() - '0');
  }

 private:
  AudioLog& m_log;
};

class NoControllers : public ControllerSource {
 public:
  bool Create() override { return true; }
  std::optional<std::vector<std::string>> ListAttached() override { return std::vector<std::string>{}; }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string&) override { return nullptr; }
};

// Only what the mixer reads: the ENABLE boxes and the throttle buttons.
class MixerControls : public EditorView {
 public:
  std::array<bool, kSlotCount> enable{true, true, true, true, true, true, true};
  int throttle = 0;  // the selected OptThrottle

  std::string BoxText(int, int) const override { return ""; }
  void SetBoxText(int, int, const std::string&) override {}
  bool EnableTicked(int slot) const override { return enable[slot]; }
  bool ThrottleSelected(int index) const override { return index == throttle; }
  void SetControlEnabled(EditorControl, bool) override {}
  int32_t ScrollValue() const override { return 0; }
  void SetScrollRange(int16_t, int16_t, int16_t, int16_t) override {}
  void SetTach(const std::string&) override {}
  void SetSoundHint(int, const std::string&) override {}
  void SetModChassisCaption(const std::string&) override {}
  void HideLoader() override {}
  void ShowLoader() override {}
  void CloseEditor() override {}
};

struct MixerWorld {
  RecordingHost host;
  Globals g;
  EditorState state;
  PedalPlayState pedal_play;
  AudioLog log;
  SoundBank bank{host, [this] { return std::make_unique<RecordingDevice>(log); }};
  NoControllers source;
  PedalInput pedal{host, source};
  MixerControls controls;
  EditorCore core{g, state, pedal_play, bank, pedal, host, controls};

  MixerWorld() {
    FillCrossfadeTable(g);
    bank.InitSoundBank();
    for (int16_t s = 0; s < kSlotCount; ++s) bank.LoadSlot("s" + std::to_string(s), s);
    // Every slot starts inaudible and out of the way: type 0.
    for (auto& p : g.SoundParams) p = {0, 1000, 9000, 100};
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
