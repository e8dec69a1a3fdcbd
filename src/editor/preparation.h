#pragma once
// The Editor's preparation of recordings: each slot's engine speed beside it, the
// engine's cylinder count asked once per car, bands and levels proposed from the
// recordings and accepted into the grid, tuned and looped recordings put in a slot's
// place, and the undoing of each of these. What reads, measures or writes a recording
// is handed in (`PrepBackEnds`): the Editor never calls a back end itself.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine_speed.h"
#include "audio/recording_facts.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/grid.h"
#include "editor/proposals.h"
#include "editor/rpm_map.h"
#include "loader/chassis_setting.h"
#include "platform/host.h"

namespace vornak {

// A recording written from another: its bare name in the same folder, and what it is.
struct PreparedRecording {
  std::string file_name;
  std::string summary;  // one line for the user
};

struct PrepBackEnds {
  // The facts of the recording at `path` for an engine of `cylinders` (0: not known).
  std::function<RecordingFacts(const std::string& path, int cylinders)> Analyse;
  // The cylinder count remembered for the car whose recordings are in `sound_dir`.
  std::function<std::optional<int>(const std::string& sound_dir)> ReadCylinders;
  std::function<void(const std::string& sound_dir, int cylinders)> WriteCylinders;
  // Writes the recording at `path` tuned to the simulator's rule, or looped on whole
  // engine cycles, beside it; throws Failure saying why it cannot.
  std::function<PreparedRecording(const std::string& path, int cylinders)> Tune;
  std::function<PreparedRecording(const std::string& path, int cylinders)> Loop;
};

// What the window shows of the preparation.
struct PrepView {
  std::optional<int> cylinders;
  std::array<std::string, kSlotCount> engine_speed;  // beside each slot
  std::optional<BandProposal> bands;
  std::optional<LevelProposal> levels;
  std::array<std::string, kSlotCount> level_step;    // "+3.5 dB" beside each levelled slot
  std::string undo;                                  // what Undo undoes, empty when nothing
};

inline constexpr const char* kPrepareTitle = "Prepare Recordings";

class Preparation {
 public:
  Preparation(ChassisSetting& setting, const EditedCar& car, EditorState& state, Grid& grid, Host& host,
              EditorView& view);

  PrepBackEnds BackEnds;

  // A new opening of the Editor: nothing proposed, nothing to undo, the facts of the
  // car's recordings shown as far as they are known without asking.
  void Open();
  // The slots' recordings changed (the picker, an A/B switch): their facts are shown again.
  void RecordingsChanged();

  // The cylinder count of the car, asked (once per car) when not remembered; none when
  // the user declines.
  std::optional<int> Cylinders(bool ask);
  void SetCylinders(int cylinders);

  void ProposeBands(double limit);
  void ProposeLevels();
  // Writes the proposal into the grid, as one step Undo takes back. A grid that would
  // not pass the validation is refused with its message, and left as it was.
  void AcceptBands();
  void AcceptLevels();
  void DropProposals();
  // A box of the grid changed: a proposal made for the grid as it was is dropped, unless
  // the change is an accepted proposal's own.
  void GridEdited();
  // Writes the slot's recording tuned (or looped) beside it and points the slot at it.
  void TuneSlot(int slot);
  void LoopSlot(int slot);
  void Undo();
  bool CanUndo() const { return !m_undo.empty(); }

  const PrepView& View() const { return m_view_state; }
  const std::array<RecordingFacts, kSlotCount>& Facts();
  // The proposal on the map: the table the band (else the level) proposal would write.
  std::optional<SoundParamTable> ProposedValues() const;

 private:
  struct Snapshot {
    std::string what;
    std::array<std::array<std::string, kSlotCount>, 4> boxes;
    std::array<std::string, kSlotCount> names;
  };
  Snapshot Take(std::string what) const;
  void Restore(const Snapshot& snapshot);
  bool Accept(const SoundParamTable& values, int first_field, int last_field, const char* what);
  void Prepare(int slot, bool tune);
  std::optional<SoundParamTable> GridValues();
  void Show();

  ChassisSetting& m_setting;
  const EditedCar& m_car;
  EditorState& m_state;
  Grid& m_grid;
  Host& m_host;
  EditorView& m_view;
  std::optional<int> m_cylinders;
  bool m_cylinders_read = false;
  // The facts by file path and cylinder count, so a file is analysed once.
  struct Known {
    std::string path;
    int cylinders;
    RecordingFacts facts;
  };
  std::vector<Known> m_known;
  std::array<RecordingFacts, kSlotCount> m_facts{};
  std::vector<Snapshot> m_undo;
  bool m_accepting = false;
  PrepView m_view_state;
};

}  // namespace vornak
