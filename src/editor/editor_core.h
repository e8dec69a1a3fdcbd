#pragma once
// The editor window's logic over its controls (EditorView): its opening and Done, and
// the wiring of the grid, the mixer and the two previews, each in its own file.
// Everything runs on the window thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "editor/ab_compare.h"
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

// What the RPM map shows for the grid as it stands: the validation's first finding,
// or (when there is none) the map of the values StoreGrid would store.
struct GridMap {
  std::string problem;
  SoundParamTable values{};                                                        // what the map was built from
  std::array<bool, kSlotCount> enabled{true, true, true, true, true, true, true};  // and the ENABLE boxes
  RpmMap map;
};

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
  // The other one of an A/B comparison, kept until the Editor closes (a copy of the
  // shown one until a copy or an edit makes them differ).
  const ChassisSetting& OtherSetting() const { return m_other; }
  AbSide ShownSide() const { return m_shown; }
  const ChassisSetting& SettingOf(AbSide side) const { return side == m_shown ? m_setting : m_other; }

  // The A/B controls. Each shows its message and changes nothing when the grid does not
  // validate (the switch and the copies store it first, as Done does).
  // Shows the other setting; during a preview what is heard crossfades to it within the
  // pass, the engine speed, throttle and pedal as they were. With Blind ticked, draws a
  // new X instead.
  void SwitchAB();
  void CopyAToB();
  void CopyBToA();
  // Off: what is heard is what the simulator plays. On: each setting's loudness is
  // measured over the slider's sweep and the louder one played lowered by the difference.
  void SetMatchLoudness(bool on);
  // On: X is A or B at random at each press of the switch, to be answered with
  // AnswerBlind. Off: the score of the answers since it was ticked.
  void SetBlind(bool on);
  void AnswerBlind(AbSide answer);
  const AbView& Comparison() const { return m_ab_view; }
  BlindScore Score() const { return m_score; }
  // The side heard (in a blind test: X).
  AbSide HeardSide() const { return m_heard; }
  // The sweep that "Match loudness" measures and "Render…" renders, the same for both
  // settings: the slider's speed range over both, the ENABLE boxes and throttle as
  // they are. None when the side's values do not fit 16 bits.
  std::optional<RenderRequest> SweepOf(AbSide side) const;
  // The integrated loudness of a sweep in LUFS: the window's back end renders it.
  std::function<double(const RenderRequest&)> MeasureLoudness;
  // The blind test's draws: true is A. The default is a random device.
  std::function<bool()> DrawSide;
  // The map of the setting not shown, with the map's ENABLE boxes and range; none
  // before a comparison is made.
  std::optional<GridMap> MapOfOther(int columns) const;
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
    BeforePreview();
    m_preview.SliderPlay();
  }
  void PedalPlay() {
    BeforePreview();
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
  // Matched loudness measured again for the grid as it now stands.
  void BeforePreview();
  // The shown setting's values as stored, or the grid's problem shown; false when it
  // does not validate.
  bool StoreForComparison();
  // Makes the comparison when there is none: the second group loaded (and started
  // during a preview).
  void StartComparison();
  // Shows the shown setting: the grid, the map, and the hints of the recordings that
  // differ from `hinted`, the names whose hints are up.
  void ShowShown(const std::array<std::string, kSlotCount>& hinted);
  // The faders for the side heard, crossfading when a preview plays.
  void HearSide(AbSide side);
  // Copy A to B (to B) or B to A (to A).
  void CopyInto(AbSide to);
  void DrawX();
  void UpdateLoudness();
  void ShowComparison();
  SoundParamTable ValuesOf(AbSide side) const;

  EditedCar m_car;
  ChassisSetting m_setting;
  ChassisSetting m_other;
  AbSide m_shown = AbSide::A;
  AbSide m_heard = AbSide::A;
  AbPlayback m_ab;
  AbView m_ab_view;
  BlindScore m_score;
  AbTrims m_trims{0, 0};
  // What each side's loudness was measured for, and the figure.
  std::array<std::optional<RenderRequest>, 2> m_measured_for;
  std::array<double, 2> m_lufs{};
  EditorState& m_state;
  SoundBank& m_bank;
  PedalInput& m_pedal;
  Host& m_host;
  EditorView& m_view;
  Grid m_grid;
  Mixer m_mixer;
  Preview m_preview;
  Preparation m_prep;
};

}  // namespace vornak
