#pragma once
// The editor's parameter grid: copying between the grid and SoundParams, the crossfade
// pair's mirror rules and the validation.
#include <optional>
#include <string>

#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "loader/chassis_setting.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kSlot0TypeWarning = "Snd0 can only use types 0, 2, 4, and 6.";
inline constexpr const char* kCrossfadeMessage = "Snd0's Max RPM must be greater than Snd1's Min RPM.";

// Grid columns as numbered by the window's text box arrays.
enum GridColumn : int { kTypeColumn = 1, kMinRpmColumn = 2, kMaxRpmColumn = 3, kVolumeColumn = 4 };

// The first invalid entry the validation finds: its message and the box to retype.
struct GridProblem {
  std::string message;
  int column = 0;
  int row = 0;
};

class Grid {
 public:
  // `setting` is the Editor's: FillGrid shows it and StoreGrid writes it.
  Grid(ChassisSetting& setting, EditorState& state, Host& host, EditorView& view);

  void FillGrid();
  // Throws Failure when a value does not fit 16 bits; the slots before it are stored.
  void StoreGrid();
  // Sets ValidationFailed; shows the message of the first invalid entry.
  void ValidateGrid();
  // Change handling of box (column, row); the view runs it on every real text change.
  // Tells the view the grid changed once the outermost change is handled.
  void BoxChanged(int column, int row);

  // The validation's first finding, without a message box or any state change; none
  // for a valid grid.
  std::optional<GridProblem> FirstProblem() const;
  // Its message, empty for a valid grid.
  std::string ProblemText() const;
  // The values StoreGrid would store, without storing them. Throws Failure saying why
  // when one does not fit 16 bits.
  SoundParamTable StoredValues() const;
  // The same for a caller that only asks whether there is such a table (the RPM map, the
  // window's map button): none when StoredValues would throw.
  std::optional<SoundParamTable> Values() const;

 private:
  double BoxValue(int column, int row) const;
  // Box (column, row) as StoreGrid stores it; throws Failure beyond 16 bits.
  int16_t StoredValue(int column, int row) const;

  ChassisSetting& m_setting;
  EditorState& m_state;
  Host& m_host;
  EditorView& m_view;
  int m_change_depth = 0;  // nested change handling under way
  bool m_filling = false;  // FillGrid tells the view once, at its end
};

}  // namespace vornak
