#include "editor/editor_core.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "platform/failure.h"

namespace vornak {

EditorCore::EditorCore(EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host,
                       EditorView& view)
    : m_state(state),
      m_bank(bank),
      m_pedal(pedal),
      m_host(host),
      m_view(view),
      m_grid(m_setting, state, host, view),
      m_mixer(m_setting, m_ab, state, bank, pedal, view, Trace),
      m_preview(m_setting, m_ab, m_car, state, pedal_play, bank, pedal, host, view, m_grid, m_mixer, Trace),
      m_prep(m_setting, m_car, state, m_grid, host, view) {
  DrawSide = [] {
    static std::mt19937 draws{std::random_device{}()};
    return std::bernoulli_distribution(0.5)(draws);
  };
}

void EditorCore::Open(EditedCar car, const ChassisSetting& setting) {
  m_car = std::move(car);
  m_setting = setting;
  // B starts as a copy of A; no comparison plays until the A/B controls make one.
  m_other = setting;
  m_shown = m_heard = AbSide::A;
  m_ab = AbPlayback{};
  m_ab_view = AbView{};
  m_score = BlindScore{};
  m_trims = {0, 0};
  m_measured_for = {};
}

bool EditorCore::StoreForComparison() {
  // Frame1 is disabled during a preview: the grid holds what the preview stored.
  if (m_ab.playing) return true;
  m_grid.ValidateGrid();
  if (m_state.ValidationFailed) return false;
  try {
    m_grid.StoreGrid();
  } catch (const Failure&) {
    return false;  // a valid grid fits 16 bits
  }
  return true;
}

void EditorCore::StartComparison() {
  if (m_ab.other) return;
  m_ab.other = &m_other;
  m_ab_view.compared = true;
  if (m_preview.StartOtherSounds()) {
    // Its first values before it is heard: the pass the first group had last.
    try {
      m_mixer.MixEngineSound();
    } catch (const Failure&) {
      m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
    }
  }
}

void EditorCore::ShowShown(const std::array<std::string, kSlotCount>& hinted) {
  m_grid.FillGrid();
  // A hint checks its recording's file: only the ones that changed are checked again.
  for (int i = 0; i < kSlotCount; ++i)
    if (m_setting.SoundFileNames[i] != hinted[i]) m_view.SetSoundHint(i, m_setting.SoundFileNames[i]);
  m_prep.RecordingsChanged();
}

void EditorCore::HearSide(AbSide side) {
  m_heard = side;
  const int32_t level = m_trims[static_cast<size_t>(side)];
  const bool shown = side == m_shown;
  try {
    m_bank.CrossfadeGroups(shown ? level : kSilentVolume, shown ? kSilentVolume : level,
                           m_ab.playing ? kSwitchSeconds : 0.0);
  } catch (const Failure&) {
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
}

void EditorCore::ShowComparison() {
  m_ab_view.shown = m_shown;
  m_view.ShowComparison(m_ab_view);
}

void EditorCore::SwitchAB() {
  if (m_ab_view.blind) {
    DrawX();
    return;
  }
  if (!StoreForComparison()) return;
  StartComparison();
  std::swap(m_setting, m_other);
  m_bank.SwapGroups();
  std::swap(m_state.SoundsLoaded, m_ab.other_loaded);
  m_shown = OtherSide(m_shown);
  ShowShown(m_other.SoundFileNames);
  UpdateLoudness();
  HearSide(m_shown);
  ShowComparison();
}

void EditorCore::CopyAToB() { CopyInto(AbSide::B); }

void EditorCore::CopyBToA() { CopyInto(AbSide::A); }

void EditorCore::CopyInto(AbSide to) {
  if (!StoreForComparison()) return;
  StartComparison();
  const bool same_files = m_setting.SoundFileNames == m_other.SoundFileNames;
  if (to == m_shown) {
    const std::array<std::string, kSlotCount> hinted = m_setting.SoundFileNames;
    m_setting = m_other;
    // The next preview loads the shown group again (the picker's own rule).
    if (!same_files) m_state.SoundsLoaded = false;
    ShowShown(hinted);
  } else {
    m_other = m_setting;
    if (!same_files || !m_ab.other_loaded) m_preview.LoadOtherSounds();
  }
  UpdateLoudness();
  HearSide(m_heard);
  ShowComparison();
}

SoundParamTable EditorCore::ValuesOf(AbSide side) const {
  if (side == m_shown && !m_ab.playing) {
    // The grid as it stands; the stored values once it no longer changes.
    if (const std::optional<SoundParamTable> values = m_grid.Values()) return *values;
  }
  return SettingOf(side).SoundParams;
}

std::optional<RenderRequest> EditorCore::SweepOf(AbSide side) const {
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
  if (m_ab.other) {
    request.from_rpm = std::min(mine.low, theirs.low);
    request.to_rpm = std::max(mine.high, theirs.high);
  }
  request.enabled = EnableBoxes();
  request.on_throttle = !m_view.ThrottleSelected(1);
  return request;
}

void EditorCore::UpdateLoudness() {
  if (!m_ab_view.match_loudness) {
    m_trims = {0, 0};
    m_ab_view.loudness.clear();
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
      m_lufs[i] = std::numeric_limits<double>::quiet_NaN();
      m_host.ShowMessage(
          Sentence(std::string("The loudness of ") + SideName(side) + " could not be measured: " + failure.what()),
          Icon::Warning, kDefaultTitle);
    }
    m_measured_for[i] = *request;
  }
  m_trims = LoudnessTrims(m_lufs[0], m_lufs[1]);
  m_ab_view.loudness = LoudnessOffsetText(m_lufs[0], m_lufs[1]);
}

void EditorCore::BeforePreview() {
  if (!m_ab_view.match_loudness) return;
  UpdateLoudness();
  HearSide(m_heard);
  ShowComparison();
}

void EditorCore::SetMatchLoudness(bool on) {
  if (on == m_ab_view.match_loudness) return;
  m_ab_view.match_loudness = on;
  if (on) StartComparison();
  UpdateLoudness();
  if (m_ab.other) HearSide(m_heard);
  ShowComparison();
}

void EditorCore::DrawX() {
  m_ab_view.answer_open = true;
  ++m_ab_view.blind_try;
  HearSide(DrawSide && !DrawSide() ? AbSide::B : AbSide::A);
  ShowComparison();
}

void EditorCore::SetBlind(bool on) {
  if (on == m_ab_view.blind) return;
  if (on) {
    if (!StoreForComparison()) {
      ShowComparison();  // the box is unticked again
      return;
    }
    StartComparison();
    UpdateLoudness();
    m_ab_view.blind = true;
    m_ab_view.score.clear();
    m_ab_view.blind_try = 0;
    m_score = BlindScore{};
    DrawX();
    return;
  }
  m_ab_view.blind = false;
  m_ab_view.answer_open = false;
  m_ab_view.score = BlindScoreText(m_score);
  HearSide(m_shown);
  ShowComparison();
}

void EditorCore::AnswerBlind(AbSide answer) {
  if (!m_ab_view.blind || !m_ab_view.answer_open) return;
  m_ab_view.answer_open = false;
  ++m_score.tries;
  if (answer == m_heard) ++m_score.right;
  ShowComparison();
}

std::optional<GridMap> EditorCore::MapOfOther(int columns) const {
  if (!m_ab.other) return std::nullopt;
  GridMap out;
  out.enabled = EnableBoxes();
  out.values = m_other.SoundParams;
  // The shown map's range, so that the outline lies over the bands it compares with.
  const std::optional<SoundParamTable> shown = m_grid.Values();
  out.map = BuildRpmMap(m_other.SoundParams, BuiltInCrossfadeTable(), out.enabled,
                        PreviewRange(shown ? *shown : m_setting.SoundParams, kSliderFloor), columns);
  return out;
}

void EditorCore::FormLoad() {
  m_view.HideLoader();
  m_grid.FillGrid();
  m_bank.InitSoundBank();
  try {
    m_pedal.InitPedalInput();
  } catch (const Failure&) {
    m_view.CloseEditor();
    m_view.ShowLoader();
    return;
  }
  for (int i = 0; i < kSlotCount; ++i) m_view.SetSoundHint(i, m_setting.SoundFileNames[i]);
  m_prep.Open();
  ShowComparison();
  const ModCatalog& c = BuiltInCatalog();
  const int mod = m_car.car.ModIndex;
  const int car = m_car.car.CarIndex;
  m_view.SetModChassisCaption(c.ModFolder[mod] + " " + c.ChassisFolder[mod][car]);
}

std::array<bool, kSlotCount> EditorCore::EnableBoxes() const {
  std::array<bool, kSlotCount> enabled{};
  for (int slot = 0; slot < kSlotCount; ++slot) enabled[slot] = m_view.EnableTicked(slot);
  return enabled;
}

GridMap EditorCore::MapOfGrid(int columns) const {
  GridMap out;
  out.enabled = EnableBoxes();
  out.problem = m_grid.ProblemText();
  if (!out.problem.empty()) return out;
  // A valid grid fits 16 bits: its values lie within 0..20000.
  const std::optional<SoundParamTable> values = m_grid.Values();
  if (!values) {
    out.problem = "a grid value does not fit 16 bits";
    return out;
  }
  out.values = *values;
  out.map = BuildRpmMap(*values, BuiltInCrossfadeTable(), out.enabled, PreviewRange(*values, kSliderFloor), columns);
  return out;
}

std::optional<GridMap> EditorCore::MapOfProposal(int columns) const {
  const std::optional<SoundParamTable> proposed = m_prep.ProposedValues();
  if (!proposed) return std::nullopt;
  GridMap out;
  out.enabled = EnableBoxes();
  out.values = *proposed;
  // The shown map's range, so that the outline lies over today's bands.
  const std::optional<SoundParamTable> shown = m_grid.Values();
  out.map = BuildRpmMap(*proposed, BuiltInCrossfadeTable(), out.enabled,
                        PreviewRange(shown ? *shown : m_setting.SoundParams, kSliderFloor), columns);
  // Only the slots the proposal changes are outlined.
  const PrepView& view = m_prep.View();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const bool proposed = view.bands ? view.bands->by_slot[slot].proposed : view.levels->by_slot[slot].proposed;
    out.enabled[slot] = out.enabled[slot] && proposed;
  }
  return out;
}

void EditorCore::Done() {
  m_grid.ValidateGrid();
  if (m_state.ValidationFailed) return;
  m_host.ShowMessage(kSaveReminder, Icon::Information, kEditorTitle);
  m_grid.StoreGrid();
  if (OnDone) OnDone(m_setting);
  try {
    m_bank.ReleaseAll();
  } catch (const Failure&) {
    // The buffers are gone either way; the user still gets back to the Loader.
    m_host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
  }
  m_state.SoundsLoaded = false;
  m_ab = AbPlayback{};  // the other setting is not kept past the Editor's closing
  m_view.CloseEditor();
  m_view.ShowLoader();
}

}  // namespace vornak
