// The Editor's preparation of recordings: facts, proposals, tune and loop, undo.
#include "editor/preparation.h"

#include "audio/engine_speed_estimate.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
// Keeps references only, so everything passed in must outlive this object. BackEnds starts empty,
// and each of its functions is tested before it is called.
Preparation::Preparation(ChassisSetting& setting, const EditedCar& car, EditorState& state, Grid& grid, Host& host,
                         EditorView& view)
    : m_setting(setting), m_car(car), m_state(state), m_grid(grid), m_host(host), m_view(view) {}

// The remembered cylinder count is read before the facts, because the count is part of the key
// under which facts are cached. The user is not asked here.
void Preparation::Open() {
  m_cylinders.reset();
  m_cylinders_read = false;
  m_known.clear();
  m_undo.clear();
  m_view_state = PrepView{};
  (void)Cylinders(false);
  RecordingsChanged();
}

void Preparation::RecordingsChanged() {
  (void)Facts();
  Show();
}

std::optional<int> Preparation::Cylinders(bool ask) {
  if (!m_cylinders_read) {
    // Set before the attempt, so a failed read is not repeated until the next Open; later calls go
    // straight to the question.
    m_cylinders_read = true;
    if (BackEnds.ReadCylinders) {
      try {
        m_cylinders = BackEnds.ReadCylinders(m_car.SoundDir());
      } catch (const Failure&) {
        m_cylinders.reset();  // asked again below, and written anew
      }
    }
  }
  if (!m_cylinders && ask) {
    // SetCylinders stores the answer in m_cylinders and refreshes the facts, so the return below
    // already gives the new count.
    if (const std::optional<int> answer = m_view.AskCylinders()) SetCylinders(*answer);
  }
  return m_cylinders;
}

// The new count holds for this opening even when it cannot be written; the user then only gets a
// warning. The facts are looked up again because they depend on the count.
void Preparation::SetCylinders(int cylinders) {
  m_cylinders = cylinders;
  m_cylinders_read = true;
  if (BackEnds.WriteCylinders) {
    try {
      BackEnds.WriteCylinders(m_car.SoundDir(), cylinders);
    } catch (const Failure& failure) {
      m_host.ShowMessage(Sentence(std::string("The cylinder count could not be remembered: ") + failure.what()),
                         Icon::Warning, kPrepareTitle);
    }
  }
  RecordingsChanged();
}

// Looks each slot up by path and cylinder count and analyses only on a miss, with 0 standing for
// an unknown count. Entries for other counts stay in m_known, so going back to an earlier count
// needs no new analysis. Two slots with the same file share one entry.
const std::array<RecordingFacts, kSlotCount>& Preparation::Facts() {
  const int cylinders = m_cylinders.value_or(0);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string path = m_car.SoundDir() + m_setting.SoundFileNames[slot];
    RecordingFacts facts;
    bool found = false;
    for (const Known& k : m_known) {
      if (k.path == path && k.cylinders == cylinders) {
        facts = k.facts;
        found = true;
        break;
      }
    }
    if (!found && BackEnds.Analyse) {
      try {
        facts = BackEnds.Analyse(path, cylinders);
      } catch (const Failure& failure) {
        facts = RecordingFacts{};
        facts.problem = failure.what();
      }
      // A failure is stored like a result, so an unreadable file is not tried again at every
      // refresh.
      m_known.push_back({path, cylinders, facts});
    } else if (!found) {
      // Not stored in m_known, so the analysis still takes place once a back end is set.
      facts.problem = "not analysed";
    }
    m_facts[slot] = facts;
  }
  return m_facts;
}

std::optional<SoundParamTable> Preparation::GridValues() {
  const std::optional<SoundParamTable> values = m_grid.Values();
  if (!values) m_host.ShowMessage(m_grid.ProblemText(), Icon::Error, kInvalidEntryTitle);
  return values;
}

// The grid is read first, so an invalid entry ends the call before the user is asked for
// cylinders. Declining that question does not stop the proposal: the facts are then those for
// count 0.
void Preparation::ProposeBands(double limit) {
  const std::optional<SoundParamTable> today = GridValues();
  if (!today) return;
  (void)Cylinders(true);
  std::array<EngineSpeed, kSlotCount> speeds;
  const auto& facts = Facts();
  for (int slot = 0; slot < kSlotCount; ++slot) speeds[slot] = facts[slot].speed;
  // The qualification is needed because the member function of the same name hides the free one.
  m_view_state.bands = vornak::ProposeBands(*today, speeds, limit);
  Show();
}

// Unlike the bands, this asks for no cylinder count; the facts come with whatever count is known.
void Preparation::ProposeLevels() {
  const std::optional<SoundParamTable> today = GridValues();
  if (!today) return;
  std::array<std::optional<double>, kSlotCount> lufs;
  const auto& facts = Facts();
  for (int slot = 0; slot < kSlotCount; ++slot) lufs[slot] = facts[slot].lufs;
  m_view_state.levels = vornak::ProposeLevels(*today, lufs);
  Show();
}

void Preparation::DropProposals() {
  m_view_state.bands.reset();
  m_view_state.levels.reset();
  Show();
}

// Keeps the boxes as text, so a restore brings back exactly what was typed. The first index is the
// column less one, which equals the field index of the parameter table; Accept relies on that.
Preparation::Snapshot Preparation::Take(std::string what) const {
  Snapshot s;
  s.what = std::move(what);
  for (int column = kTypeColumn; column <= kVolumeColumn; ++column)
    for (int row = 0; row < kSlotCount; ++row) s.boxes[column - 1][row] = m_view.BoxText(column, row);
  s.names = m_setting.SoundFileNames;
  return s;
}

void Preparation::Restore(const Snapshot& snapshot) {
  // Row by row, so row 1's own VOLUME comes back after row 0's mirror has written it.
  for (int row = 0; row < kSlotCount; ++row)
    for (int column = kTypeColumn; column <= kVolumeColumn; ++column)
      m_view.SetBoxText(column, row, snapshot.boxes[column - 1][row]);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Unchanged names are skipped, so undoing a change to the boxes alone does not force the
    // recordings to be loaded again.
    if (m_setting.SoundFileNames[slot] == snapshot.names[slot]) continue;
    m_setting.SoundFileNames[slot] = snapshot.names[slot];
    m_view.SetSoundHint(slot, snapshot.names[slot]);
    m_state.SoundsLoaded = false;  // the next preview loads the slot's recording again
  }
}

void Preparation::GridEdited() {
  if (m_accepting || (!m_view_state.bands && !m_view_state.levels)) return;
  DropProposals();
}

// Writes the fields into the boxes first and validates the whole grid afterwards; a problem puts
// the snapshot back before the message appears. Only a grid that passes leaves an undo step.
bool Preparation::Accept(const SoundParamTable& values, int first_field, int last_field, const char* what) {
  Snapshot before = Take(what);
  m_accepting = true;
  // Clears the flag on every way out, exceptions included. Were it to stay set, GridEdited would
  // ignore the user's later edits and keep outdated proposals.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_accepting};
  // Only boxes whose whole number differs are rewritten: one that reads as 1200.7 is floored to
  // 1200 and keeps its text when the proposal is 1200.
  for (int row = 0; row < kSlotCount; ++row)
    for (int field = first_field; field <= last_field; ++field)
      if (values[row][field] != static_cast<int16_t>(std::floor(LeadingNumber(before.boxes[field][row]))))
        m_view.SetBoxText(field + 1, row, NumberText(values[row][field]));
  if (const std::optional<GridProblem> problem = m_grid.FirstProblem()) {
    Restore(before);
    m_host.ShowMessage(problem->message, Icon::Error, kInvalidEntryTitle);
    return false;
  }
  m_undo.push_back(std::move(before));
  return true;
}

void Preparation::AcceptBands() {
  if (!m_view_state.bands || !m_view_state.bands->Any()) return;
  // Cleared only when the grid took the values; a refused proposal stays on view.
  if (Accept(m_view_state.bands->values, kMinRpm, kMaxRpm, "the proposed bands")) m_view_state.bands.reset();
  Show();
}

void Preparation::AcceptLevels() {
  if (!m_view_state.levels || !m_view_state.levels->Any()) return;
  if (Accept(m_view_state.levels->values, kVolume, kVolume, "the proposed levels")) m_view_state.levels.reset();
  Show();
}

// Tuning and looping differ only in the back end and the wording. The back end runs before
// anything is changed, so on failure the slot and the undo list stay as they were.
void Preparation::Prepare(int slot, bool tune) {
  const auto& backend = tune ? BackEnds.Tune : BackEnds.Loop;
  if (!backend) return;
  const std::optional<int> cylinders = Cylinders(true);
  if (!cylinders) return;
  const std::string& name = m_setting.SoundFileNames[slot];
  PreparedRecording made;
  try {
    made = backend(m_car.SoundDir() + name, *cylinders);
  } catch (const Failure& failure) {
    m_host.ShowMessage(Sentence(std::string(tune ? "The recording could not be tuned: " : "No loop was made: ") +
                                failure.what()),
                       Icon::Warning, kPrepareTitle);
    return;
  }
  // Must come before the assignment below: the snapshot needs the old file name, and `name` refers
  // to the very string that is about to be overwritten.
  m_undo.push_back(Take(std::string(tune ? "the tuning of " : "the loop of ") + name));
  m_setting.SoundFileNames[slot] = made.file_name;
  m_view.SetSoundHint(slot, made.file_name);
  m_state.SoundsLoaded = false;
  RecordingsChanged();
  if (!made.summary.empty()) m_host.ShowMessage(made.summary, Icon::Information, kPrepareTitle);
}

void Preparation::TuneSlot(int slot) { Prepare(slot, true); }

void Preparation::LoopSlot(int slot) { Prepare(slot, false); }

// The step leaves the list before the refresh, so the view names the step beneath it. Undoing a
// tuning or loop only points the slot back; the written recording is not deleted.
void Preparation::Undo() {
  if (m_undo.empty()) return;
  const Snapshot last = std::move(m_undo.back());
  m_undo.pop_back();
  Restore(last);
  RecordingsChanged();
}

std::optional<SoundParamTable> Preparation::ProposedValues() const {
  if (m_view_state.bands) return m_view_state.bands->values;
  if (m_view_state.levels) return m_view_state.levels->values;
  return std::nullopt;
}

// Derives the texts from m_facts, m_cylinders and the proposals without refreshing any of them, so
// Facts has to run first when a recording or the count has changed.
void Preparation::Show() {
  m_view_state.cylinders = m_cylinders;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const RecordingFacts& f = m_facts[slot];
    m_view_state.engine_speed[slot] = !BackEnds.Analyse    ? std::string()
                                      : f.problem.empty() ? EngineSpeedText(f.speed, m_cylinders.value_or(0))
                                                          : std::string("unreadable");
    // Cleared first, so a step from a dropped or accepted proposal does not linger.
    m_view_state.level_step[slot].clear();
    if (m_view_state.levels && m_view_state.levels->by_slot[slot].proposed)
      m_view_state.level_step[slot] = DecibelStepText(m_view_state.levels->by_slot[slot].step_db);
  }
  // Only the latest step is named, the one Undo would take back.
  m_view_state.undo = m_undo.empty() ? std::string() : m_undo.back().what;
  m_view.ShowPreparation(m_view_state);
}

}  // namespace vornak
