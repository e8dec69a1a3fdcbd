#pragma once
// The slider and pedal previews and what they share: Stop Play, the loading of the
// recordings, the speed range, the tachometer text and the timed wait.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/grid.h"
#include "editor/mixer.h"
#include "input/pedal_input.h"
#include "loader/catalog.h"
#include "platform/host.h"

namespace vornak {

class AbComparison;

inline constexpr const char* kPreviewProblem = "The selected sound has a problem and can't be played.";
inline constexpr const char* kRecalibrate = "Recalibrate your pedal or joystick by restarting.";
inline constexpr int16_t kRpmStep = 200;
inline constexpr float kSliderFloor = 1000.0f;
inline constexpr float kPedalFloor = 500.0f;

struct RpmRange {
  float low = 0;
  float high = 0;
};
// The previews' engine speed range: the lowest non-zero MinRpm (at least `floor`,
// 20000 when all are 0) and the highest MaxRpm.
RpmRange PreviewRange(const SoundParamTable& params, float floor);
std::string TachText(int32_t rpm);

// The two preview loops of the editor window. They pump events, so the window's other
// handlers (Stop Play, the slider, the throttle buttons) run nested inside them.
class Preview {
 public:
  // `ab` is the Editor's comparison: its other setting is started and stopped with the
  // shown one.
  Preview(ChassisSetting& setting, AbComparison& ab, const EditedCar& car, EditorState& state,
          PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host, EditorView& view, Grid& grid,
          Mixer& mixer, std::vector<std::string>* const& trace);

  // Each returns when its loop ends or after the preview's message.
  void SliderPlay();
  void PedalPlay();
  void StopPlay();
  // Loads each slot's recording of the current chassis; a slot that fails is reported
  // by the bank and left empty.
  void LoadChassisSounds();
  // Waits `seconds` on the tick counter, serving window events meanwhile.
  void WaitSeconds(double seconds);

 private:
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
    if (m_trace) m_trace->push_back(make_text());
  }

  ChassisSetting& m_setting;
  AbComparison& m_ab;
  const EditedCar& m_car;
  EditorState& m_state;
  PedalPlayState& m_pedal_play;
  SoundBank& m_bank;
  PedalInput& m_pedal;
  Host& m_host;
  EditorView& m_view;
  Grid& m_grid;
  Mixer& m_mixer;
  std::vector<std::string>* const& m_trace;
  std::string m_tach_shown;  // what SetTach last sent to the view
};

}  // namespace vornak
