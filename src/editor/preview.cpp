// The slider and pedal previews and what they share.
#include "editor/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "editor/ab_comparison.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

// The range test is negated so that NaN, which fails every comparison, is refused as well.
// Rounding comes first: 32767.4 becomes 32767 and passes.
int16_t To16(float value) {
  const double r = RoundHalfEven(value);
  if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max()))
    throw Failure("engine speed out of the 16-bit range");
  return static_cast<int16_t>(r);
}

// The sum is formed in 32 bits so that the test can see an overflow: 32767 + 1 gives 32768 and
// throws instead of wrapping round.
int16_t Add16(int16_t a, int b) {
  const int32_t r = int32_t{a} + b;
  if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
    throw Failure("engine speed out of the 16-bit range");
  return static_cast<int16_t>(r);
}

}  // namespace

// Rows with a MinRpm of 0 do not count towards the low end. Minimums of 0, 900 and 3000 with a
// floor of 700 give 900; with a floor of 1000 they give 1000. When no row qualifies, the low end
// stays at 20000 unless the floor is higher.
RpmRange PreviewRange(const SoundParamTable& params, float floor) {
  RpmRange r{20000.0f, 0.0f};
  for (const auto& p : params)
    if (p[kMinRpm] != 0 && p[kMinRpm] <= r.low) r.low = p[kMinRpm];
  if (r.low < floor) r.low = floor;
  for (const auto& p : params)
    if (p[kMaxRpm] >= r.high) r.high = p[kMaxRpm];
  return r;
}

std::string TachText(int32_t rpm) { return (rpm >= 10000 ? "" : "  ") + NumberText(rpm); }

Preview::Preview(ChassisSetting& setting, AbComparison& ab, const EditedCar& car, EditorState& state,
                 PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host, EditorView& view,
                 Grid& grid, Mixer& mixer, std::vector<std::string>* const& trace)
    : m_setting(setting),
      m_ab(ab),
      m_car(car),
      m_state(state),
      m_pedal_play(pedal_play),
      m_bank(bank),
      m_pedal(pedal),
      m_host(host),
      m_view(view),
      m_grid(grid),
      m_mixer(mixer),
      m_trace(trace) {}

void Preview::LoadChassisSounds() {
  const std::string folder = m_car.SoundDir();
  for (int slot = 0; slot < kSlotCount; ++slot)
    m_bank.LoadSlot(folder + m_setting.SoundFileNames[slot], static_cast<int16_t>(slot));
}

void Preview::SetTach(const std::string& text) {
  m_view.SetTach(text);
  m_tach_shown = text;
}

// Compares with the last text written, so a pass at an unchanged speed does not touch the window.
void Preview::ShowTach(const std::string& text) {
  if (text != m_tach_shown) SetTach(text);
}

// The frequency does not follow EngineRpm by itself: call this after each change of speed and
// before mixing.
void Preview::SetFrequencyFromRpm() { m_state.PlaybackFrequency = PlaybackFrequencyOf(m_state.EngineRpm); }

// Stop Play is enabled before any step that can fail, which gives the user a way out of a failed
// preview. The throttle switches and the slider are enabled only for the slider preview.
void Preview::SetRunningControls(bool slider) {
  m_view.SetControlEnabled(EditorControl::CmdPedalPlay, false);
  m_view.SetControlEnabled(EditorControl::CmdSliderPlay, false);
  m_view.SetControlEnabled(EditorControl::CmdStopPlay, true);
  m_view.SetControlEnabled(EditorControl::CmdDone, false);
  if (slider) {
    m_view.SetControlEnabled(EditorControl::OptThrottle0, true);
    m_view.SetControlEnabled(EditorControl::OptThrottle1, true);
    m_view.SetControlEnabled(EditorControl::HScroll1, true);
  }
  m_view.SetControlEnabled(EditorControl::Frame1, false);
  if (slider) m_view.SetControlEnabled(EditorControl::Frame2, true);
}

void Preview::SliderPlay() {
  try {
    SliderPlaySteps();
  } catch (const Failure&) {
    // Nothing is reset: the user leaves this state with Stop Play.
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
}

void Preview::SliderPlaySteps() {
  SetRunningControls(true);
  // Comes before the range and the mixing, which both work from the stored parameters and not from
  // the boxes.
  m_grid.StoreGrid();
  if (!m_state.SoundsLoaded) {
    LoadChassisSounds();
    // Set only after all slots have loaded, so a failure midway makes the next slider preview load
    // them again.
    m_state.SoundsLoaded = true;
  }
  const RpmRange range = PreviewRange(m_setting.SoundParams, kSliderFloor);
  m_view.SetScrollRange(To16(range.low), To16(range.high), 100, 1000);
  const int32_t value = m_view.ScrollValue();
  // A slider position at or below the low end starts at the low end.
  m_state.EngineRpm = value > range.low ? static_cast<int16_t>(value) : To16(range.low);
  SetTach("  " + NumberText(m_state.EngineRpm));
  // StopPlay leaves this flag set, so without the reset the new preview would end after its first
  // pass.
  m_state.StopRequested = false;
  m_ab.SetPlaying(true);
  if (!m_ab.Playback().other_loaded) m_ab.LoadOtherSounds();
  m_bank.PlayAll(true);
  m_ab.StartOtherSounds();
  // The first pass takes only what is pending, so sound is mixed at once and not at the user's
  // first action.
  for (bool first = true;; first = false) {
    // After the first pass the slider, the throttle switch and the ENABLE boxes change
    // only through window events, so a pass without a new event would repeat the last
    // one exactly: wait for an event rather than waking on a timer.
    if (first)
      m_host.PumpPendingEvents();
    else
      m_host.PumpEvents();
    m_state.EngineRpm = static_cast<int16_t>(m_view.ScrollValue());
    SetFrequencyFromRpm();
    m_mixer.MixEngineSound();
    ShowTach(TachText(m_state.EngineRpm));
    Note([&] { return "pass " + std::to_string(m_state.EngineRpm); });
    if (m_state.StopRequested) break;
  }
  // The pass under way when Stop Play ran still mixed: the buffers are stopped all the same.
  m_view.ClearSent();
}

void Preview::PedalPlay() {
  try {
    PedalPlaySteps();
  } catch (const Failure&) {
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
}

// Follows the pedal until Stop Play: each pass reads it, turns its distance from the released
// position into a target speed and moves EngineRpm at most kRpmStep towards that. A sudden press
// is therefore heard as a sweep, not a jump.
void Preview::PedalPlaySteps() {
  SetRunningControls(false);
  m_grid.StoreGrid();
  if (!m_pedal_play.PedalCalibrated) {
    m_pedal.CalibratePedal();
    // Reached only when the calibration did not throw, so a calibration that did is repeated next
    // time. Later previews reuse the stored one.
    m_pedal_play.PedalCalibrated = true;
  }
  // Set before the first mix, since the mode is one of the mixer's inputs; StopPlay clears it.
  m_state.PedalMode = true;
  // Loads on every start, whereas the slider preview reuses recordings that are already loaded.
  LoadChassisSounds();
  m_state.SoundsLoaded = true;
  m_ab.LoadOtherSounds();
  const RpmRange range = PreviewRange(m_setting.SoundParams, kPedalFloor);
  const double span = std::fabs(static_cast<double>(range.high) - range.low);
  const auto& cal = m_pedal.PedalCalibration;
  // Widened to 64 bits before subtracting, so readings far apart cannot overflow. The absolute
  // value lets the pedal count upwards or downwards when pressed.
  const int64_t travel = std::llabs(int64_t{cal.Full} - cal.Released);
  // What a failed calibration or a missing controller leaves: no pedal to follow.
  if (travel == 0) throw Failure("no pedal travel");
  // Engine speed per unit of pedal travel. A range of 800 to 6800 over a travel of 60000 gives
  // 0.1, so a pedal 10000 units from its released position aims at 1800.
  const double ratio = span / static_cast<double>(travel);
  m_state.EngineRpm = To16(range.low);
  SetTach("  " + NumberText(m_state.EngineRpm));
  SetFrequencyFromRpm();
  // Mixed once before PlayAll, so the buffers start with the rates and volumes of the low end.
  m_mixer.MixEngineSound();
  m_state.StopRequested = false;
  m_ab.SetPlaying(true);
  m_bank.PlayAll(true);
  m_ab.StartOtherSounds();
  for (;;) {
    // Only what is pending: the pass's waiting is WaitSeconds's, so the tick stays 30 ms.
    m_host.PumpPendingEvents();
    m_pedal.ReadPedal();
    if (m_pedal.PedalValue < 0) {
      m_host.ShowMessage(kRecalibrate, Icon::Information, kDefaultTitle);
      m_host.EndProgram(kEndedByFailure);
    }
    const int64_t distance = std::llabs(int64_t{cal.Released} - m_pedal.PedalValue);
    const float target = static_cast<float>(static_cast<double>(distance) * ratio + range.low);
    const float rpm = m_state.EngineRpm;
    bool moved = true;
    if (rpm < target) {
      m_state.EngineRpm = Add16(m_state.EngineRpm, kRpmStep);
      // A step that overshoots the end of the range is cut back to it; the lower end is treated
      // likewise.
      if (m_state.EngineRpm > range.high) m_state.EngineRpm = To16(range.high);
    } else if (rpm > target) {
      m_state.EngineRpm = Add16(m_state.EngineRpm, -kRpmStep);
      if (m_state.EngineRpm < range.low) m_state.EngineRpm = To16(range.low);
    } else {
      moved = false;
    }
    if (moved) {
      SetFrequencyFromRpm();
      m_mixer.MixEngineSound();
    }
    ShowTach(TachText(m_state.EngineRpm));
    Note([&] { return "pass " + std::to_string(m_state.EngineRpm); });
    // Events are handled during the wait too, so a Stop Play pressed meanwhile is seen by the test
    // below.
    WaitSeconds(0.03);
    if (m_state.StopRequested) break;
  }
  m_view.ClearSent();
}

// Does not end the play loop itself: it can run from within that loop's event pump, so it sets
// StopRequested and the loop leaves at the end of its pass. After a failed preview no loop is
// left, and this only restores the window and the state.
void Preview::StopPlay() {
  try {
    m_bank.StopAll();
  } catch (const Failure&) {
    // A stop the audio output refused must not leave the window stuck in a preview.
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
  m_view.SetControlEnabled(EditorControl::CmdStopPlay, false);
  m_view.SetControlEnabled(EditorControl::CmdPedalPlay, true);
  m_view.SetControlEnabled(EditorControl::CmdSliderPlay, true);
  m_view.SetControlEnabled(EditorControl::CmdDone, true);
  m_view.SetControlEnabled(EditorControl::OptThrottle0, false);
  m_view.SetControlEnabled(EditorControl::OptThrottle1, false);
  m_view.SetControlEnabled(EditorControl::HScroll1, false);
  m_view.SetControlEnabled(EditorControl::Frame1, true);
  m_view.SetControlEnabled(EditorControl::Frame2, false);
  // Written without the comparison in ShowTach; it also records the empty text, so the next
  // preview's first reading is shown.
  SetTach("");
  m_view.ClearSent();
  m_ab.SetPlaying(false);
  m_state.StopRequested = true;
  m_state.PedalMode = false;
}

// Waits by pumping events up to a deadline in milliseconds: 0.03 s at tick 1000 gives 1030. Near
// the top of the 32-bit range the deadline stops at the largest value, because converting a larger
// one would be undefined.
void Preview::WaitSeconds(double seconds) {
  const double end = RoundHalfEven(seconds * 1000 + static_cast<double>(m_host.TickCount()));
  const double limit = std::numeric_limits<int32_t>::max();
  // The deadline is a 32-bit tick like the counter it is compared with.
  const auto deadline = static_cast<int32_t>(std::clamp(end, -limit - 1, limit));
  m_host.PumpEventsUntil(deadline);
}

}  // namespace vornak
