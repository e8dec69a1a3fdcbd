// The editor's grid: copying between the grid and SoundParams, the crossfade pair's
// mirror rules and the validation.
#include "editor/grid.h"

#include <cmath>
#include <limits>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {

// Keeps references only, so the setting, state, host and view must outlive the grid.
Grid::Grid(ChassisSetting& setting, EditorState& state, Host& host, EditorView& view)
    : m_setting(setting), m_state(state), m_host(host), m_view(view) {}

// Validation and storing both read boxes through here as double, so validation sees a fraction
// that StoredValue later floors away.
double Grid::BoxValue(int column, int row) const { return LeadingNumber(m_view.BoxText(column, row)); }

// SetBoxText runs BoxChanged before it returns, so the mirror rules also act during the fill.
// Slots go upwards: row 0's VOLUME is first copied to row 1, then slot 1's own value is written
// over that copy and stays.
void Grid::FillGrid() {
  m_filling = true;
  struct Done {
    Grid& grid;
    // The destructor also runs when a box call throws, so m_filling cannot stay set and mute later
    // GridChanged calls.
    ~Done() {
      grid.m_filling = false;
      grid.m_view.GridChanged();
    }
  } done{*this};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const auto& p = m_setting.SoundParams[slot];
    m_view.SetBoxText(kTypeColumn, slot, NumberText(p[kType]));
    m_view.SetBoxText(kMinRpmColumn, slot, NumberText(p[kMinRpm]));
    m_view.SetBoxText(kMaxRpmColumn, slot, NumberText(p[kMaxRpm]));
    m_view.SetBoxText(kVolumeColumn, slot, NumberText(p[kVolume]));
  }
}

int16_t Grid::StoredValue(int column, int row) const {
  // Floor rounds towards minus infinity: 12.9 is stored as 12 and -0.5 as -1.
  const double value = std::floor(BoxValue(column, row));
  // The negated test also refuses NaN, for which both comparisons are false.
  if (!(value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()))
    throw Failure("a grid value does not fit 16 bits");
  return static_cast<int16_t>(value);
}

void Grid::StoreGrid() {
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int field = kType; field <= kVolume; ++field)
      m_setting.SoundParams[slot][field] = StoredValue(field + 1, slot);
}

// Works on a table of its own, so a value that does not fit leaves the setting untouched, unlike
// StoreGrid.
SoundParamTable Grid::StoredValues() const {
  SoundParamTable values{};
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int field = kType; field <= kVolume; ++field) values[slot][field] = StoredValue(field + 1, slot);
  return values;
}

std::optional<SoundParamTable> Grid::Values() const {
  try {
    return StoredValues();
  } catch (const Failure&) {
    return std::nullopt;  // an invalid grid, whose ProblemText says why
  }
}

// Re-enters itself through SetBoxText and ends because setting an equal text runs nothing. Typing
// 4 in row 0's TYPE sets row 1 to 4; that nested call sets 4 again, which changes nothing, and the
// depth returns to 0 for one GridChanged.
void Grid::BoxChanged(int column, int row) {
  ++m_change_depth;
  struct Done {
    Grid& grid;
    ~Done() {
      if (--grid.m_change_depth == 0 && !grid.m_filling) grid.m_view.GridChanged();
    }
  } done{*this};
  if (column == kTypeColumn) {
    // Row 0 is tested whichever row changed, so a different text put in row 1 is replaced by row
    // 0's.
    const double v = BoxValue(kTypeColumn, 0);
    if (v == 0 || v == 2 || v == 4 || v == 6) {
      m_view.SetBoxText(kTypeColumn, 1, m_view.BoxText(kTypeColumn, 0));
    } else {
      m_host.ShowMessage(kSlot0TypeWarning, Icon::Warning, kDefaultTitle);
      // Row 1 still holds the text row 0 had before the refused entry, so it serves as the undo
      // value.
      m_view.SetBoxText(kTypeColumn, 0, m_view.BoxText(kTypeColumn, 1));
      m_view.FocusBox(kTypeColumn, 0);
    }
  } else if (column == kVolumeColumn && row == 0) {
    m_view.SetBoxText(kVolumeColumn, 1, m_view.BoxText(kVolumeColumn, 0));
  }
}

void Grid::ValidateGrid() {
  // Cleared first, so a failure from an earlier check does not outlast a corrected grid.
  m_state.ValidationFailed = false;
  const std::optional<GridProblem> problem = FirstProblem();
  if (!problem) return;
  m_host.ShowMessage(problem->message, Icon::Error, kInvalidEntryTitle);
  m_state.ValidationFailed = true;
  // The focus goes to the box to retype: the tested one, or for row 1's hidden TYPE and
  // VOLUME boxes row 0's, whose text they take.
  const bool mirrored = problem->row == 1 && (problem->column == kTypeColumn || problem->column == kVolumeColumn);
  m_view.FocusBox(problem->column, mirrored ? 0 : problem->row);
}

std::string Grid::ProblemText() const {
  const std::optional<GridProblem> problem = FirstProblem();
  return problem ? problem->message : std::string();
}

// Goes row by row and stops at the first finding, so a caller reports one entry at a time.
std::optional<GridProblem> Grid::FirstProblem() const {
  auto fail = [](const std::string& message, int column, int row) {
    return std::optional<GridProblem>(GridProblem{message, column, row});
  };
  for (int i = 0; i < kSlotCount; ++i) {
    const std::string sound = "Sound" + NumberText(i);
    const double type = BoxValue(kTypeColumn, i);
    const double min_rpm = BoxValue(kMinRpmColumn, i);
    const double max_rpm = BoxValue(kMaxRpmColumn, i);
    const double volume = BoxValue(kVolumeColumn, i);
    if (type < 0 || type > 6) return fail(sound + " Type is less than 0 or more than 6", kTypeColumn, i);
    if (min_rpm < 0 || min_rpm > 20000)
      return fail(sound + " Min RPM is less than 0 or more than 20000", kMinRpmColumn, i);
    if (max_rpm < 0 || max_rpm > 20000) return fail(sound + " Max RPM is more than 20000", kMaxRpmColumn, i);
    // Equal limits are refused too: 3000 to 3000 fails.
    if (!(max_rpm > min_rpm)) return fail(sound + " Min RPM is more than Max RPM", kMaxRpmColumn, i);
    if (volume < 0 || volume > 100) return fail(sound + " Volume is less than 0 or more than 100", kVolumeColumn, i);
    // Compares rows 0 and 1 whatever i is, so it first runs after row 0's own checks and before
    // row 1's. It is strict: Snd1 Min 3000 with Snd0 Max 3000 fails, as CrossfadeStep would divide
    // by a zero span.
    if (!(BoxValue(kMinRpmColumn, 1) < BoxValue(kMaxRpmColumn, 0))) return fail(kCrossfadeMessage, kMinRpmColumn, 1);
  }
  return std::nullopt;
}

}  // namespace vornak
