#pragma once
// The Editor's A/B comparison: the second setting beside the one the grid shows, which
// of the two is shown and which heard, the loudness trims and the blind test's score.
// It plays the setting not shown on the sound bank's second group. Everything runs on
// the window thread.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "audio/sound_bank.h"
#include "editor/ab_compare.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/grid.h"
#include "editor/mixer.h"
#include "editor/render.h"
#include "editor/rpm_map.h"
#include "loader/chassis_setting.h"
#include "platform/host.h"

namespace vornak {

class AbComparison {
 public:
  // `shown` is the Editor's setting, the one the grid shows and edits: a switch swaps
  // its value with the other's, so the grid, the mixer and the previews keep their one
  // reference. `mixer` mixes both settings (it reads Playback()).
  AbComparison(ChassisSetting& shown, const EditedCar& car, EditorState& state, SoundBank& bank, Host& host,
               EditorView& view, Grid& grid, Mixer& mixer);
  AbComparison(const AbComparison&) = delete;
  AbComparison& operator=(const AbComparison&) = delete;

  // A new opening of the Editor on `setting` (already the shown one): B a copy of A,
  // no comparison played, nothing measured, no score.
  void Open(const ChassisSetting& setting);
  // The Editor closes: the other setting is not played past it.
  void Close() { m_playback = AbPlayback{}; }

  // The other one of the comparison, kept until the Editor closes (a copy of the shown
  // one until a copy or an edit makes them differ).
  const ChassisSetting& OtherSetting() const { return m_other; }
  AbSide ShownSide() const { return m_shown_side; }
  const ChassisSetting& SettingOf(AbSide side) const { return side == m_shown_side ? m_shown : m_other; }
  // The side heard (in a blind test: X).
  AbSide HeardSide() const { return m_heard; }

  // The controls. Each shows its message and changes nothing when the grid does not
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
  const AbView& View() const { return m_view_state; }
  BlindScore Score() const { return m_score; }
  // Tells the view what it shows of the comparison.
  void Show();

  // The integrated loudness of a sweep in LUFS, handed in by whoever owns a renderer;
  // without it, "Match loudness" measures nothing.
  std::function<double(const RenderRequest&)> MeasureLoudness;
  // The blind test's draws: true is A. The default is a random device.
  std::function<bool()> DrawSide;

  // The sweep that "Match loudness" measures and "Render…" renders, the same for both
  // settings: the slider's speed range over both, the ENABLE boxes and throttle as
  // they are. None when the side's values do not fit 16 bits.
  std::optional<RenderRequest> SweepOf(AbSide side) const;
  // The map of the setting not shown, with the map's ENABLE boxes and the shown map's
  // range; none before a comparison is made.
  std::optional<GridMap> MapOfOther(int columns) const;

  // What the mixer and the previews share of it.
  const AbPlayback& Playback() const { return m_playback; }
  // A preview starts or stops playing: a switch then crossfades instead of cutting.
  void SetPlaying(bool playing) { m_playback.playing = playing; }
  // The other setting's recordings into the bank's second group; nothing without a
  // comparison.
  void LoadOtherSounds();
  // With a comparison under way: its recordings loaded when they are not, and started
  // with the first group's when a preview plays. Returns whether it started them.
  bool StartOtherSounds();
  // Matched loudness measured again for the grid as it now stands, before a preview.
  void BeforePreview();

 private:
  // The shown setting's values as stored, or the grid's problem shown; false when it
  // does not validate.
  bool StoreForComparison();
  // Makes the comparison when there is none: the second group loaded (and started
  // during a preview).
  void StartComparison();
  // Shows the shown setting: the grid and the hints of the recordings that differ from
  // `hinted`, the names whose hints are up.
  void ShowShown(const std::array<std::string, kSlotCount>& hinted);
  // The faders for the side heard, crossfading when a preview plays.
  void HearSide(AbSide side);
  // Copy A to B (to B) or B to A (to A).
  void CopyInto(AbSide to);
  void DrawX();
  void UpdateLoudness();
  SoundParamTable ValuesOf(AbSide side) const;

  ChassisSetting& m_shown;
  ChassisSetting m_other;
  AbSide m_shown_side = AbSide::A;
  AbSide m_heard = AbSide::A;
  AbPlayback m_playback;
  AbView m_view_state;
  BlindScore m_score;
  AbTrims m_trims{0, 0};
  // What each side's loudness was measured for, and the figure.
  std::array<std::optional<RenderRequest>, 2> m_measured_for;
  std::array<double, 2> m_lufs{};
  const EditedCar& m_car;
  EditorState& m_state;
  SoundBank& m_bank;
  Host& m_host;
  EditorView& m_view;
  Grid& m_grid;
  Mixer& m_mixer;
};

}  // namespace vornak
