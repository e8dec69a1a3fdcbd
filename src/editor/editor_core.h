#pragma once
// The editor window's logic over its controls (EditorView): its opening and Done, and
// the wiring of the grid, the mixer, the two previews and the A/B comparison, each in
// its own file.
// Everything runs on the window thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/ab_comparison.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/grid.h"
#include "editor/mixer.h"
#include "editor/preparation.h"
#include "editor/preview.h"
#include "editor/render.h"
#include "editor/rpm_map.h"
#include "input/pedal_input.h"
#include "loader/catalog.h"
#include "loader/chassis_setting.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kSaveReminder = "Be sure to save changes before editing another chassis.";

class EditorCore {
 public:
  EditorCore(EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host,
             EditorView& view);

  // The car the next opening shows and its setting, as the Loader holds them. The Editor
  // edits its own copy: nothing reaches the Loader before Done hands it back.
  void Open(EditedCar car, const ChassisSetting& setting);
  const EditedCar& Car() const { return m_car; }
  // The setting the grid shows and edits, the previews play, the sound file picker
  // changes and Done hands back: A or B, whichever is shown.
  ChassisSetting& Setting() { return m_setting; }
  const ChassisSetting& Setting() const { return m_setting; }
  // The A/B comparison of the shown setting with a second one.
  AbComparison& Comparison() { return m_ab; }
  const AbComparison& Comparison() const { return m_ab; }
  // Done's hand-over of the stored setting, before the Loader is shown again.
  std::function<void(const ChassisSetting&)> OnDone;

  // The opening. When the pedal input cannot start (after its message) the editor is
  // closed again and the Loader shown: nothing else would show the hidden Loader.
  void FormLoad();
  void Done();

  // The window's handlers and the rules' entry points, by the names a reader looks for.
  void FillGrid() { m_grid.FillGrid(); }
  void StoreGrid() { m_grid.StoreGrid(); }
  void ValidateGrid() { m_grid.ValidateGrid(); }
  void BoxChanged(int column, int row) { m_grid.BoxChanged(column, row); }
  void MixEngineSound() { m_mixer.MixEngineSound(); }
  void SetChannelVolume(int slot) { m_mixer.SetChannelVolume(slot); }
  void SliderPlay() {
    m_ab.BeforePreview();
    m_preview.SliderPlay();
  }
  void PedalPlay() {
    m_ab.BeforePreview();
    m_preview.PedalPlay();
  }
  void StopPlay() { m_preview.StopPlay(); }
  void LoadChassisSounds() { m_preview.LoadChassisSounds(); }
  void WaitSeconds(double seconds) { m_preview.WaitSeconds(seconds); }

  EditorState& State() { return m_state; }
  // The preparation of the recordings: their facts, the proposals, tune, loop and undo.
  Preparation& Prep() { return m_prep; }
  const Preparation& Prep() const { return m_prep; }
  // The map of the proposal under way over the shown map's range, its ENABLE boxes clear
  // for the slots it leaves as they are; none without one.
  std::optional<GridMap> MapOfProposal(int columns) const;

  // The map over the slider's range with `columns` columns, for the ENABLE boxes as
  // they are ticked. Shows no message.
  GridMap MapOfGrid(int columns) const;
  std::optional<SoundParamTable> GridValues() const { return m_grid.Values(); }
  std::string GridProblem() const { return m_grid.ProblemText(); }
  std::array<bool, kSlotCount> EnableBoxes() const;

  // Optional record of each preview loop pass ("pass <EngineRpm>") and each mixing
  // ("mix <EngineRpm>"), for tests and diagnostics.
  std::vector<std::string>* Trace = nullptr;

 private:
  EditedCar m_car;
  ChassisSetting m_setting;
  EditorState& m_state;
  SoundBank& m_bank;
  PedalInput& m_pedal;
  Host& m_host;
  EditorView& m_view;
  Grid m_grid;
  AbComparison m_ab;  // before the mixer and the previews, which read it
  Mixer m_mixer;
  Preview m_preview;
  Preparation m_prep;
};

}  // namespace vornak
