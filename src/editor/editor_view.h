#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "editor/ab_compare.h"
#include "loader/catalog.h"

namespace vornak {

struct PrepView;

// The editor window's controls that the logic reads and changes.
enum class EditorControl {
  CmdPedalPlay,
  CmdSliderPlay,
  CmdStopPlay,
  CmdDone,
  OptThrottle0,
  OptThrottle1,
  HScroll1,
  Frame1,
  Frame2,
};

// What one mixing pass handed to the sound bank for one slot: the calls that returned.
struct SlotSent {
  bool frequency_set = false;
  int32_t frequency = 0;  // Hz
  bool volume_set = false;
  int32_t volume = 0;  // hundredths of a decibel
  bool operator==(const SlotSent&) const = default;
};
using PassSent = std::array<SlotSent, kSlotCount>;

// The controls of the editor window, as the editor's logic sees them. The Qt window
// implements it; the logic never touches a widget.
class EditorView {
 public:
  virtual ~EditorView() = default;

  // Grid boxes: column 1..4 (Text1 TYPE, Text2 MIN RPM, Text3 MAX RPM, Text4 VOLUME),
  // row 0..6. Setting a text that differs from the box's current text runs the box's
  // change handling (EditorCore::BoxChanged) before returning; the same text runs
  // nothing.
  virtual std::string BoxText(int column, int row) const = 0;
  virtual void SetBoxText(int column, int row, const std::string& text) = 0;

  // Puts the keyboard focus in box (column, row) with its whole text selected, so that
  // the user can retype an entry the grid refused; a hidden window gets it back when it
  // shows. Views without a keyboard focus ignore it.
  virtual void FocusBox(int column, int row) {
    (void)column;
    (void)row;
  }

  // Check1(slot) ticked.
  virtual bool EnableTicked(int slot) const = 0;
  // OptThrottle(index) selected; exactly one of the two is.
  virtual bool ThrottleSelected(int index) const = 0;

  virtual void SetControlEnabled(EditorControl control, bool enabled) = 0;

  // HScroll1.
  virtual int32_t ScrollValue() const = 0;
  virtual void SetScrollRange(int16_t minimum, int16_t maximum, int16_t small_change, int16_t large_change) = 0;

  virtual void SetTach(const std::string& text) = 0;

  // After each mixing pass of a preview, also one that failed part way: the engine
  // speed it mixed for and what reached the bank. Runs on every pass, so a view only
  // redraws what changed.
  virtual void ShowSent(int16_t engine_rpm, const PassSent& sent) {
    (void)engine_rpm;
    (void)sent;
  }
  // The preview stopped: its buffers are silent.
  virtual void ClearSent() {}
  // A grid box changed (after its change handling, mirrors included) or the grid was
  // filled: what the grid's values show is out of date.
  virtual void GridChanged() {}
  // The A/B controls' state (editor/ab_compare.h: AbView), after each change of it.
  virtual void ShowComparison(const AbView& view) { (void)view; }
  // The preparation of the recordings (editor/preparation.h: PrepView), after each change.
  virtual void ShowPreparation(const PrepView& view) { (void)view; }
  // Asks the engine's cylinder count; none when the user declines.
  virtual std::optional<int> AskCylinders() { return std::nullopt; }
  // Hint text of CmdSound(slot).
  virtual void SetSoundHint(int slot, const std::string& text) = 0;
  // Label5.
  virtual void SetModChassisCaption(const std::string& text) = 0;

  virtual void HideLoader() = 0;
  virtual void ShowLoader() = 0;
  // Closes the editor window; its controls are rebuilt at the next opening.
  virtual void CloseEditor() = 0;
};

// The ENABLE boxes as they are ticked.
inline std::array<bool, kSlotCount> EnableBoxesOf(const EditorView& view) {
  std::array<bool, kSlotCount> enabled{};
  for (int slot = 0; slot < kSlotCount; ++slot) enabled[slot] = view.EnableTicked(slot);
  return enabled;
}

}  // namespace vornak
