#pragma once
#include <QWidget>
#include <array>

#include "editor/editor_core.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QScrollBar;

namespace vornak {

class LoaderWindow;
class RpmMapWidget;

// The editor window: the grid of the seven sound channels, the slider and pedal
// previews and the buttons to the sound file picker. One object per program run;
// closing it (Done) hides it and keeps its state, and the next opening rebuilds the
// controls' initial state.
class EditorWindow : public QWidget, public EditorView {
  Q_OBJECT
 public:
  EditorWindow(EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal, Host& host,
               LoaderWindow& loader);

  // Shows the window; runs the opening when it is not open. When the opening could not
  // finish the window stays closed (IsOpen false) and the Loader is back.
  void ShowEditor();
  bool IsOpen() const { return m_open; }
  EditorCore& Core() { return m_core; }

  // EditorView
  std::string BoxText(int column, int row) const override;
  void SetBoxText(int column, int row, const std::string& text) override;
  void FocusBox(int column, int row) override;
  bool EnableTicked(int slot) const override;
  bool ThrottleSelected(int index) const override;
  void SetControlEnabled(EditorControl control, bool enabled) override;
  int32_t ScrollValue() const override;
  void SetScrollRange(int16_t minimum, int16_t maximum, int16_t small_change, int16_t large_change) override;
  void SetTach(const std::string& text) override;
  void ShowSent(int16_t engine_rpm, const PassSent& sent) override;
  void ClearSent() override;
  void GridChanged() override;
  void SetSoundHint(int slot, const std::string& text) override;
  void SetModChassisCaption(const std::string& text) override;
  void ShowComparison(const AbView& view) override;
  void ShowPreparation(const PrepView& view) override;
  std::optional<int> AskCylinders() override;
  void HideLoader() override;
  void ShowLoader() override;
  void CloseEditor() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's parts, top to bottom; the two rows come back as layouts to place.
  void BuildCaption();
  void BuildGrid();
  QLayout* BuildSliderBar();
  QLayout* BuildCommandRow();
  void BuildCompareFrame();
  void BuildMapFrame();
  void BuildPrepareFrame();
  void ConnectControls();
  void ResetControls();
  void SoundClick(int slot);
  void RenderClick();
  void UpdateRenderEnabled();
  QLineEdit* Box(int column, int row) const { return m_value_boxes[column - 1][row]; }

  SoundBank& m_bank;
  Host& m_host;
  LoaderWindow& m_loader;
  EditorCore m_core;
  bool m_open = false;

  // The controls; each keeps the original form's control name as its objectName
  // (Label5, Frame1, CmdSound_0, Text1_0, Check1_0, Frame2, OptThrottle_0, HScroll1, ...).
  QLabel* m_mod_chassis_label;
  QGroupBox* m_grid_frame;
  std::array<QPushButton*, kSlotCount> m_sound_buttons{};
  std::array<std::array<QLineEdit*, kSlotCount>, 4> m_value_boxes{};
  std::array<QCheckBox*, kSlotCount> m_enable_boxes{};
  QGroupBox* m_slider_frame;
  std::array<QRadioButton*, 2> m_throttle_options{};
  QScrollBar* m_rpm_slider;
  QLabel* m_tach_label;
  QPushButton* m_done_button;
  QPushButton* m_pedal_play_button;
  QPushButton* m_slider_play_button;
  QPushButton* m_stop_play_button;
  QPushButton* m_started_by = nullptr;  // the play button of the preview under way or last run
  // The A/B comparison: what is heard (AbHeard), ABSwitch, CopyAToB, CopyBToA,
  // MatchLoudness, Blind, AnswerA, AnswerB and the lines that say what it does (AbStatus).
  QGroupBox* m_compare_frame;
  QLabel* m_ab_heard;
  QPushButton* m_ab_switch;
  QPushButton* m_copy_a_to_b;
  QPushButton* m_copy_b_to_a;
  QCheckBox* m_match_loudness;
  QCheckBox* m_blind;
  QPushButton* m_answer_a;
  QPushButton* m_answer_b;
  QLabel* m_ab_status;
  // The preparation of the recordings: each slot's engine speed (LabelSpeed_i), level
  // step (LabelStep_i), Tune (CmdTune_i) and Loop (CmdLoop_i) beside its row; the
  // cylinder count (LabelCylinders, CmdCylinders), the pitch limit (SpinPitchLimit), the
  // proposals (CmdProposeBands, CmdAcceptBands, CmdProposeLevels, CmdAcceptLevels), Undo
  // (CmdUndo) and what they say (PrepStatus) in FramePrepare.
  std::array<QLabel*, kSlotCount> m_speed_labels{};
  std::array<QLabel*, kSlotCount> m_step_labels{};
  std::array<QPushButton*, kSlotCount> m_tune_buttons{};
  std::array<QPushButton*, kSlotCount> m_loop_buttons{};
  QGroupBox* m_prepare_frame;
  QLabel* m_cylinders_label;
  QPushButton* m_cylinders_button;
  QSpinBox* m_pitch_limit;
  QPushButton* m_propose_bands;
  QPushButton* m_accept_bands;
  QPushButton* m_propose_levels;
  QPushButton* m_accept_levels;
  QPushButton* m_undo;
  QLabel* m_prep_status;
  QGroupBox* m_map_frame;
  RpmMapWidget* m_map;
  QPushButton* m_render_button;
};

}  // namespace vornak
