#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "input/pedal_input.h"
#include "loader/globals.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kPreviewProblem = "The selected sound has a problem and can't be played.";
inline constexpr const char* kSlot0TypeWarning = "Snd0 can only use types 0, 2, 4, and 6.";
inline constexpr const char* kCrossfadeMessage = "Snd0's Max RPM must be greater than Snd1's Min RPM.";
inline constexpr const char* kSaveReminder = "Be sure to save changes before editing another chassis.";
inline constexpr const char* kRecalibrate = "Recalibrate your pedal or joystick by restarting.";
inline constexpr int16_t kRpmStep = 200;
inline constexpr float kSliderFloor = 1000.0f;
inline constexpr float kPedalFloor = 500.0f;

// Grid columns as numbered by the window's text box arrays.
enum GridColumn : int { kTypeColumn = 1, kMinRpmColumn = 2, kMaxRpmColumn = 3, kVolumeColumn = 4 };

// x^3 * 18.66905 - x^2 * 240.381 + x * 1335.1287 + 126.0941 - 3500, rounded, clipped at
// 0. Throws Failure when the result does not fit 32 bits.
int32_t VolumeCurve(float x);
// rpm / 5400 * 22050 Hz, rounded to the nearest, ties to even.
int32_t PlaybackFrequencyOf(int16_t rpm);
// The crossfade position 0..10 of `rpm` between slot 1's MinRpm and slot 0's MaxRpm.
// Throws Failure on a zero span or a 16-bit overflow of the differences.
int CrossfadeStep(int16_t rpm, int16_t min_rpm_1, int16_t max_rpm_0);

struct RpmRange {
  float low = 0;
  float high = 0;
};
// The previews' engine speed range: the lowest non-zero MinRpm (at least `floor`,
// 20000 when all are 0) and the highest MaxRpm.
RpmRange PreviewRange(const SoundParamTable& params, float floor);
std::string TachText(int32_t rpm);

// The editor window's logic over its controls (EditorView): the grid and its rules,
// the mixer and the two previews. Everything runs on the window thread; the preview
// loops pump events, so the window's other handlers run nested inside them.
class EditorCore {
 public:
  EditorCore(Globals& g, EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal,
             Host& host, EditorView& view);

  // The opening. False when the pedal input could not start: the editor is closed
  // again and the Loader shown.
  bool FormLoad();
  void FillGrid();
  // Throws Failure when a value does not fit 16 bits; the slots before it are stored.
  void StoreGrid();
  void ValidateGrid();
  // Change handling of box (column, row); the view runs it on every real text change.
  void BoxChanged(int column, int row);
  void Done();

  // Mixer.
  void MixEngineSound();
  bool RpmInRange(int slot) const;
  bool RpmAtOrAboveMin(int slot) const;
  bool IsOnThrottle() const;
  bool IsOffThrottle() const;
  void SetChannelVolume(int slot);
  // Waits `seconds` on the tick counter, serving window events meanwhile.
  void WaitSeconds(double seconds);

  // Previews.
  void SliderPlay();
  void PedalPlay();
  void StopPlay();
  void LoadChassisSounds();

  EditorState& State() { return m_state; }
  // Optional record of each preview loop pass ("pass <EngineRpm>") and each mixing
  // ("mix <EngineRpm>"), for tests and diagnostics.
  std::vector<std::string>* Trace = nullptr;

 private:
  double BoxValue(int column, int row) const;
  void SetRunningControls(bool slider);
  void SliderPlaySteps();
  void PedalPlaySteps();
  void SetFrequencyFromRpm();
  // The tachometer's text. SetTach always sends it; ShowTach, for the loops' passes,
  // only when it differs from the last one sent: a still slider would otherwise send
  // the window the same text a hundred times a second.
  void SetTach(const std::string& text);
  void ShowTach(const std::string& text);
  // Builds the record only when someone listens: it runs on every preview pass.
  template <typename MakeText>
  void Note(MakeText&& make_text) {
    if (Trace) Trace->push_back(make_text());
  }

  Globals& m_g;
  EditorState& m_state;
  PedalPlayState& m_pedal_play;
  SoundBank& m_bank;
  PedalInput& m_pedal;
  Host& m_host;
  EditorView& m_view;
  std::string m_tach_shown;  // what SetTach last sent to the view
};

}  // namespace vornak
