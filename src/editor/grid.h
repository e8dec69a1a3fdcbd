#pragma once
// The editor's parameter grid: copying between the grid and SoundParams, the crossfade
// pair's mirror rules and the validation.
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "loader/globals.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kSlot0TypeWarning = "Snd0 can only use types 0, 2, 4, and 6.";
inline constexpr const char* kCrossfadeMessage = "Snd0's Max RPM must be greater than Snd1's Min RPM.";

// Grid columns as numbered by the window's text box arrays.
enum GridColumn : int { kTypeColumn = 1, kMinRpmColumn = 2, kMaxRpmColumn = 3, kVolumeColumn = 4 };

class Grid {
 public:
  Grid(Globals& g, EditorState& state, Host& host, EditorView& view);

  void FillGrid();
  // Throws Failure when a value does not fit 16 bits; the slots before it are stored.
  void StoreGrid();
  // Sets ValidationFailed; shows the message of the first invalid entry.
  void ValidateGrid();
  // Change handling of box (column, row); the view runs it on every real text change.
  void BoxChanged(int column, int row);

 private:
  double BoxValue(int column, int row) const;

  Globals& m_g;
  EditorState& m_state;
  Host& m_host;
  EditorView& m_view;
};

}  // namespace vornak
