/*
 * Analyses the recordings of each chosen car and prints one tab-separated row per slot with its
 * proposed band and volume. RunPropose walks the cars, settling the profile and the cylinder count
 * before it hands each one to ProposeCar. There the engine speeds go into ProposeBands first,
 * because ProposeLevels needs the bands that come out of it. A car or recording that cannot be
 * read turns the status to 1, and the run goes on with the rest.
 */
#include "app/cli_propose.h"

#include <charconv>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/cli.h"
#include "audio/engine_speed_estimate.h"
#include "backends/recording_facts_file.h"
#include "editor/proposals.h"
#include "platform/failure.h"
#include "platform/numbers.h"
#include "platform/printable.h"

namespace vornak {
namespace {

// Keeps a column from being empty: no text gives "-", anything else goes through TsvField.
std::string Or(const std::string& text) { return text.empty() ? "-" : TsvField(text); }

// One car's lines; false when a recording could not be read.
bool ProposeCar(const ProposeArgs& args, const ChassisOnDisk& chassis, int cylinders, double limit,
                std::ostream& rows) {
  bool complete = true;
  std::array<RecordingFacts, kSlotCount> facts;
  std::array<EngineSpeed, kSlotCount> speeds;
  std::array<std::optional<double>, kSlotCount> lufs;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // One unreadable recording does not cost the car its other rows: the slot keeps its default
    // facts plus the message, and a non-empty problem marks it as unread further down.
    try {
      facts[slot] = AnalyseRecordingFile(chassis.sound_paths[slot], cylinders);
    } catch (const Failure& failure) {
      facts[slot].problem = failure.what();
      complete = false;
    }
    speeds[slot] = facts[slot].speed;
    lufs[slot] = facts[slot].lufs;
  }
  const SoundParamTable& today = chassis.profile.SoundParams;
  const BandProposal bands = ProposeBands(today, speeds, limit);
  // The levels are judged at the middles of the proposed bands.
  const LevelProposal levels = ProposeLevels(bands.values, lufs);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const BandProposal::Slot& b = bands.by_slot[slot];
    const LevelProposal::Slot& l = levels.by_slot[slot];
    const bool read = facts[slot].problem.empty();
    std::string note = read ? "" : "unreadable: " + facts[slot].problem;
    // Band note first, then level note: "a" and "b" give "a; b". For an unread recording both are
    // dropped, since they would rest on default facts.
    for (const std::string* more : {&b.note, &l.note})
      if (!more->empty() && read) note += (note.empty() ? "" : "; ") + *more;
    rows << CarColumns(args, chassis.car) << slot << '\t' << TsvField(chassis.sound_paths[slot]) << '\t'
         << today[slot][kType] << '\t' << (cylinders ? std::to_string(cylinders) : "-") << '\t'
         << (read ? TsvField(EngineSpeedText(facts[slot].speed, cylinders)) : "-") << '\t'
         << (b.own_rpm ? FixedText(*b.own_rpm, 0) : "-") << '\t' << today[slot][kMinRpm] << '\t'
         << today[slot][kMaxRpm] << '\t' << (b.proposed ? std::to_string(b.min_rpm) : "-") << '\t'
         << (b.proposed ? std::to_string(b.max_rpm) : "-") << '\t' << today[slot][kVolume] << '\t'
         << (l.proposed ? std::to_string(levels.values[slot][kVolume]) : "-") << '\t'
         << (l.proposed ? FixedText(l.step_db, 1) : "-") << '\t' << (l.heard_lufs ? FixedText(*l.heard_lufs, 1) : "-")
         << '\t' << Or(note) << '\n';
  }
  return complete;
}

}  // namespace

int RunPropose(const ProposeArgs& args) {
  // Percent to fraction: the default "30" gives 0.3.
  const double limit = std::stoi(args.limit) / 100.0;  // checked by the option
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  std::cout << (args.all ? "mod\tcar\t" : "")
            << "slot\tfile\ttype\tcylinders\tengine_speed\tengine_rpm\tmin_rpm\tmax_rpm\tproposed_min_rpm"
               "\tproposed_max_rpm\tvolume\tproposed_volume\tlevel_step_db\theard_lufs\tnotes\n";
  int status = 0;
  ProgressLine progress("vornak propose", cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk("vornak propose", sim_folder, cars[i]);
    if (!chassis) {
      status = 1;
      continue;
    }
    const std::optional<int> cylinders = CarCylinders("vornak propose", args, *chassis);
    // A missing count fails the status but not the car: it is analysed with 0, which the cylinders
    // column shows as "-".
    if (!cylinders) status = 1;
    // Rows are gathered first so that the progress line can stay up during the analysis and be
    // cleared just before they are printed.
    std::ostringstream rows;
    if (!ProposeCar(args, *chassis, cylinders.value_or(0), limit, rows)) status = 1;
    progress.Clear();
    std::cout << rows.str();
  }
  return status;
}

const MediaCommandRun kRun("propose", RunPropose);

}  // namespace vornak
