/*
 * Keeps a second chassis setting beside the one the grid edits and decides which of the two is
 * heard. The shown setting plays on the bank's first group and the other on the second, so a
 * switch swaps values, groups and loaded flags together while the faders pick the audible group.
 * The switch and the copies store the grid, make the comparison if there is none, change the
 * settings, then refresh loudness, faders and view in that order. Shown and heard side normally
 * agree; a blind test lets them differ, since a draw moves only the heard side.
 */
#include "editor/ab_comparison.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "editor/preview.h"
#include "platform/failure.h"

namespace vornak {

AbComparison::AbComparison(ChassisSetting& shown, const EditedCar& car, EditorState& state, SoundBank& bank, Host& host,
                           EditorView& view, Grid& grid, Mixer& mixer)
    : m_shown(shown),
      m_car(car),
      m_state(state),
      m_bank(bank),
      m_host(host),
      m_view(view),
      m_grid(grid),
      m_mixer(mixer) {
  // One generator serves every comparison in the program, seeded once at the first draw; a caller
  // may put its own draws in its place.
  DrawSide = [] {
    static std::mt19937 draws{std::random_device{}()};
    return std::bernoulli_distribution(0.5)(draws);
  };
}

void AbComparison::Open(const ChassisSetting& setting) {
  // B starts as a copy of A; no comparison plays until the A/B controls make one.
  m_other = setting;
  m_shown_side = m_heard = AbSide::A;
  m_playback = AbPlayback{};
  m_view_state = AbView{};
  m_score = BlindScore{};
  m_trims = {0, 0};
  // With no request remembered, the next matching measures both sides again, whatever figures the
  // last opening left in m_lufs.
  m_measured_for = {};
}

void AbComparison::LoadOtherSounds() {
  if (!m_playback.other) return;
  const std::string folder = m_car.SoundDir();
  for (int slot = 0; slot < kSlotCount; ++slot)
    m_bank.LoadSlot(folder + m_playback.other->SoundFileNames[slot], static_cast<int16_t>(slot), kOtherGroup);
  m_playback.other_loaded = true;
}

bool AbComparison::StartOtherSounds() {
  if (!m_playback.other) return false;
  // Loading comes before the check for a preview, so a comparison made while nothing plays already
  // has its second group filled.
  if (!m_playback.other_loaded) LoadOtherSounds();
  if (!m_playback.playing) return false;
  m_bank.PlayAll(true, kOtherGroup);
  return true;
}

bool AbComparison::StoreForComparison() {
  // Frame1 is disabled during a preview: the grid holds what the preview stored.
  if (m_playback.playing) return true;
  // ValidateGrid shows the problem itself, so a refusal needs no message here. Storing has to
  // follow, because the switch and the copies work on m_shown and not on the boxes.
  m_grid.ValidateGrid();
  if (m_state.ValidationFailed) return false;
  try {
    m_grid.StoreGrid();
  } catch (const Failure&) {
    return false;  // a valid grid fits 16 bits
  }
  return true;
}

void AbComparison::StartComparison() {
  if (m_playback.other) return;
  // Set first: the loading and starting below do nothing while this is null, and the mixer reads
  // it through Playback().
  m_playback.other = &m_other;
  m_view_state.compared = true;
  if (StartOtherSounds()) {
    // Its first values before it is heard: the pass the first group had last.
    try {
      m_mixer.MixEngineSound();
    } catch (const Failure&) {
      m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
    }
  }
}

void AbComparison::ShowShown(const std::array<std::string, kSlotCount>& hinted) {
  m_grid.FillGrid();
  // A hint checks its recording's file: only the ones that changed are checked again.
  for (int i = 0; i < kSlotCount; ++i)
    if (m_shown.SoundFileNames[i] != hinted[i]) m_view.SetSoundHint(i, m_shown.SoundFileNames[i]);
}

// Brings one side to its trimmed level and silences the other. The first fader belongs to the
// shown setting: with B shown, A heard and A's trim at -240, the call gets kSilentVolume, then
// -240. Outside a preview the change takes 0 seconds.
void AbComparison::HearSide(AbSide side) {
  m_heard = side;
  const int32_t level = m_trims[static_cast<size_t>(side)];
  const bool shown = side == m_shown_side;
  try {
    m_bank.CrossfadeGroups(shown ? level : kSilentVolume, shown ? kSilentVolume : level,
                           m_playback.playing ? kSwitchSeconds : 0.0);
  } catch (const Failure&) {
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
}

void AbComparison::Show() {
  m_view_state.shown = m_shown_side;
  m_view.ShowComparison(m_view_state);
}

void AbComparison::SwitchAB() {
  // The grid keeps its setting during a blind test and only the faders move, so the window does
  // not give X away.
  if (m_view_state.blind) {
    DrawX();
    return;
  }
  if (!StoreForComparison()) return;
  StartComparison();
  // The setting, its group in the bank and its loaded flag change places together. Leaving one out
  // would pair one setting's values with the other's recordings.
  std::swap(m_shown, m_other);
  m_bank.SwapGroups();
  std::swap(m_state.SoundsLoaded, m_playback.other_loaded);
  m_shown_side = OtherSide(m_shown_side);
  // After the swap m_other holds the names that were shown until now, which are the ones whose
  // hints are still up.
  ShowShown(m_other.SoundFileNames);
  UpdateLoudness();
  HearSide(m_shown_side);
  Show();
}

void AbComparison::CopyAToB() { CopyInto(AbSide::B); }

void AbComparison::CopyBToA() { CopyInto(AbSide::A); }

void AbComparison::CopyInto(AbSide to) {
  if (!StoreForComparison()) return;
  StartComparison();
  // Compared before either copy makes the names equal; with the same names, recordings already
  // loaded can stay.
  const bool same_files = m_shown.SoundFileNames == m_other.SoundFileNames;
  if (to == m_shown_side) {
    // Taken before the overwrite, since ShowShown needs the names the hints still show.
    const std::array<std::string, kSlotCount> hinted = m_shown.SoundFileNames;
    m_shown = m_other;
    // The next preview loads the shown group again (the picker's own rule).
    if (!same_files) m_state.SoundsLoaded = false;
    ShowShown(hinted);
  } else {
    m_other = m_shown;
    if (!same_files || !m_playback.other_loaded) LoadOtherSounds();
  }
  UpdateLoudness();
  HearSide(m_heard);
  Show();
}

// The side not shown comes from its stored setting, as the grid has no boxes for it.
SoundParamTable AbComparison::ValuesOf(AbSide side) const {
  if (side == m_shown_side && !m_playback.playing) {
    // The grid as it stands; the stored values once it no longer changes.
    if (const std::optional<SoundParamTable> values = m_grid.Values()) return *values;
  }
  return SettingOf(side).SoundParams;
}

std::optional<RenderRequest> AbComparison::SweepOf(AbSide side) const {
  const ChassisSetting& setting = SettingOf(side);
  const SoundParamTable values = ValuesOf(side);
  const SoundParamTable other = ValuesOf(OtherSide(side));
  std::array<std::string, kSlotCount> paths;
  const std::string folder = m_car.SoundDir();
  for (int s = 0; s < kSlotCount; ++s) paths[s] = folder + setting.SoundFileNames[s];
  RenderRequest request = SliderSweepRequest(values, paths, BuiltInCrossfadeTable(), std::string());
  // One sweep for both, so that a louder figure is a louder sound, not a wider range.
  const RpmRange mine = PreviewRange(values, kSliderFloor);
  const RpmRange theirs = PreviewRange(other, kSliderFloor);
  // Ranges of 1000..6000 and 1500..7000 make both sides sweep 1000..7000. Without a comparison the
  // request keeps its own range.
  if (m_playback.other) {
    request.from_rpm = std::min(mine.low, theirs.low);
    request.to_rpm = std::max(mine.high, theirs.high);
  }
  request.enabled = EnableBoxesOf(m_view);
  request.on_throttle = !m_view.ThrottleSelected(1);
  return request;
}

// Turns the two measured figures into trims but moves no fader, so callers follow it with
// HearSide. With A at -14.1 and B at -16.5 LUFS, A's trim becomes -240 and B's stays 0.
void AbComparison::UpdateLoudness() {
  if (!m_view_state.match_loudness) {
    m_trims = {0, 0};
    m_view_state.loudness.clear();
    return;
  }
  if (!MeasureLoudness) return;
  for (AbSide side : {AbSide::A, AbSide::B}) {
    const auto i = static_cast<size_t>(side);
    std::optional<RenderRequest> request = SweepOf(side);
    if (!request) continue;
    // A sweep measured once is not rendered again for the same request.
    const bool same = m_measured_for[i] && m_measured_for[i]->params == request->params &&
                      m_measured_for[i]->sound_paths == request->sound_paths &&
                      m_measured_for[i]->enabled == request->enabled &&
                      m_measured_for[i]->on_throttle == request->on_throttle &&
                      m_measured_for[i]->from_rpm == request->from_rpm && m_measured_for[i]->to_rpm == request->to_rpm;
    if (same) continue;
    try {
      m_lufs[i] = MeasureLoudness(*request);
    } catch (const Failure& failure) {
      // NaN counts as not measured, so both sides stay at full level. The request is still
      // remembered below, which keeps a failing sweep from being tried and reported again until
      // something in it changes.
      m_lufs[i] = std::numeric_limits<double>::quiet_NaN();
      m_host.ShowMessage(
          Sentence(std::string("The loudness of ") + SideName(side) + " could not be measured: " + failure.what()),
          Icon::Warning, kDefaultTitle);
    }
    m_measured_for[i] = *request;
  }
  m_trims = LoudnessTrims(m_lufs[0], m_lufs[1]);
  m_view_state.loudness = LoudnessOffsetText(m_lufs[0], m_lufs[1]);
}

void AbComparison::BeforePreview() {
  if (!m_view_state.match_loudness) return;
  UpdateLoudness();
  HearSide(m_heard);
  Show();
}

void AbComparison::SetMatchLoudness(bool on) {
  if (on == m_view_state.match_loudness) return;
  m_view_state.match_loudness = on;
  if (on) StartComparison();
  UpdateLoudness();
  // Also needed when matching is turned off: it brings the lowered side back to full level.
  if (m_playback.other) HearSide(m_heard);
  Show();
}

// Each draw is a new try, even when the last X was left unanswered, but only answers enter the
// score: three draws with two answers give blind_try 3 and tries 2.
void AbComparison::DrawX() {
  m_view_state.answer_open = true;
  ++m_view_state.blind_try;
  // True draws A and false B; with no DrawSide set, X is A.
  HearSide(DrawSide && !DrawSide() ? AbSide::B : AbSide::A);
  Show();
}

void AbComparison::SetBlind(bool on) {
  if (on == m_view_state.blind) return;
  if (on) {
    if (!StoreForComparison()) {
      Show();  // the box is unticked again
      return;
    }
    StartComparison();
    // Done before the first draw, whose HearSide applies the trims.
    UpdateLoudness();
    m_view_state.blind = true;
    m_view_state.score.clear();
    // DrawX counts up before showing, so the first try is number 1.
    m_view_state.blind_try = 0;
    m_score = BlindScore{};
    DrawX();
    return;
  }
  m_view_state.blind = false;
  m_view_state.answer_open = false;
  m_view_state.score = BlindScoreText(m_score);
  // The last X may have been the side not shown; what is heard returns to the setting in the grid.
  HearSide(m_shown_side);
  Show();
}

void AbComparison::AnswerBlind(AbSide answer) {
  // One answer per X: once the flag is cleared, further answers count for nothing until the next
  // draw.
  if (!m_view_state.blind || !m_view_state.answer_open) return;
  m_view_state.answer_open = false;
  ++m_score.tries;
  if (answer == m_heard) ++m_score.right;
  Show();
}

std::optional<GridMap> AbComparison::MapOfOther(int columns) const {
  if (!m_playback.other) return std::nullopt;
  GridMap out;
  out.enabled = EnableBoxesOf(m_view);
  out.values = m_other.SoundParams;
  // The shown map's range, so that the outline lies over the bands it compares with.
  const std::optional<SoundParamTable> shown = m_grid.Values();
  // When the boxes yield no 16-bit table, the range falls back on the shown setting as last
  // stored.
  out.map = BuildRpmMap(m_other.SoundParams, BuiltInCrossfadeTable(), out.enabled,
                        PreviewRange(shown ? *shown : m_shown.SoundParams, kSliderFloor), columns);
  return out;
}

}  // namespace vornak
