/*
 * Opens and closes the editor window and joins the grid, mixer, previews, comparison and
 * preparation around one setting they share. Open puts the car and its setting in place, FormLoad
 * then fills the controls from them, and Done validates, stores, hands the setting over and
 * returns to the Loader. The map functions change nothing: they turn the grid's or a proposal's
 * values into bands to draw.
 */
#include "editor/editor_core.h"

#include <utility>

#include "platform/failure.h"

namespace vornak {

// Construction order matters: m_ab gets a reference to m_mixer before that is built and may only
// keep it, while m_mixer takes m_ab.Playback(), so m_ab has to exist first.
EditorCore::EditorCore(EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host,
                       EditorView& view)
    : m_state(state),
      m_bank(bank),
      m_pedal(pedal),
      m_host(host),
      m_view(view),
      m_grid(m_setting, state, host, view),
      m_ab(m_setting, m_car, state, bank, host, view, m_grid, m_mixer),
      m_mixer(m_setting, m_ab.Playback(), state, bank, pedal, view, Trace),
      m_preview(m_setting, m_ab, m_car, state, pedal_play, bank, pedal, host, view, m_grid, m_mixer, Trace),
      m_prep(m_setting, m_car, state, m_grid, host, view) {}

void EditorCore::Open(EditedCar car, const ChassisSetting& setting) {
  m_car = std::move(car);
  // Assigned in place, so the references the other members hold to m_setting stay good from one
  // opening to the next.
  m_setting = setting;
  m_ab.Open(setting);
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
  m_ab.Show();
  const ModCatalog& c = BuiltInCatalog();
  const int mod = m_car.car.ModIndex;
  const int car = m_car.car.CarIndex;
  m_view.SetModChassisCaption(c.ModFolder[mod] + " " + c.ChassisFolder[mod][car]);
}

std::array<bool, kSlotCount> EditorCore::EnableBoxes() const { return EnableBoxesOf(m_view); }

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
  // Narrowed only after the map is built, so its bands are still worked out with every ticked
  // slot. Levels are read when there are no bands, so a proposal has to hold one of the two.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const bool proposed = view.bands ? view.bands->by_slot[slot].proposed : view.levels->by_slot[slot].proposed;
    out.enabled[slot] = out.enabled[slot] && proposed;
  }
  return out;
}

void EditorCore::Done() {
  m_grid.ValidateGrid();
  // The window stays open for the entry to be retyped; nothing has been stored or handed over.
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
  // EditorState outlives the window, so a flag left true would make the next opening take released
  // buffers for loaded ones.
  m_state.SoundsLoaded = false;
  m_ab.Close();
  m_view.CloseEditor();
  m_view.ShowLoader();
}

}  // namespace vornak
