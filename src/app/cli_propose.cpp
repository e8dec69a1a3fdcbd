#include "app/cli_propose.h"

#include <charconv>
#include <iostream>
#include <vector>

#include "app/cli.h"
#include "audio/engine_cylinders.h"
#include "audio/engine_speed_estimate.h"
#include "backends/recording_facts_file.h"
#include "editor/proposals.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/printable.h"

namespace vornak {
namespace {

int WholeIn(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw UsageFailure(option + ": \"" + text + "\" is not a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high));
  return value;
}

std::string Or(const std::string& text) { return text.empty() ? "-" : TsvField(text); }

// One car's lines; false when its profile or a recording could not be read.
bool ProposeCar(const std::string& sim_folder, CarChoice car, double limit, int cylinders_given) {
  const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk("vornak propose", sim_folder, car);
  if (!chassis) return false;
  int cylinders = cylinders_given;
  if (cylinders == 0) {
    try {
      cylinders = ReadCylinders(ChassisSoundDir(chassis->sim_folder, car.mod, car.car)).value_or(0);
    } catch (const Failure& failure) {
      std::cerr << "vornak propose: " << Printable(failure.what()) << "\n";
    }
  }
  bool complete = true;
  std::array<RecordingFacts, kSlotCount> facts;
  std::array<EngineSpeed, kSlotCount> speeds;
  std::array<std::optional<double>, kSlotCount> lufs;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    try {
      facts[slot] = AnalyseRecordingFile(chassis->sound_paths[slot], cylinders);
    } catch (const Failure& failure) {
      facts[slot].problem = failure.what();
      complete = false;
    }
    speeds[slot] = facts[slot].speed;
    lufs[slot] = facts[slot].lufs;
  }
  const SoundParamTable& today = chassis->profile.SoundParams;
  const BandProposal bands = ProposeBands(today, speeds, limit);
  // The levels are judged at the middles of the proposed bands.
  const LevelProposal levels = ProposeLevels(bands.values, lufs);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const BandProposal::Slot& b = bands.by_slot[slot];
    const LevelProposal::Slot& l = levels.by_slot[slot];
    std::string note = facts[slot].problem.empty() ? "" : "unreadable: " + facts[slot].problem;
    for (const std::string* more : {&b.note, &l.note})
      if (!more->empty() && facts[slot].problem.empty()) note += (note.empty() ? "" : "; ") + *more;
    std::cout << car.mod << '\t' << car.car << '\t' << slot << '\t' << TsvField(chassis->sound_paths[slot]) << '\t'
              << today[slot][kType] << '\t' << (cylinders ? std::to_string(cylinders) : "-") << '\t'
              << TsvField(facts[slot].problem.empty() ? EngineSpeedText(facts[slot].speed, cylinders) : "-") << '\t'
              << (b.own_rpm ? FixedText(*b.own_rpm, 0) : "-") << '\t' << today[slot][kMinRpm] << '\t'
              << today[slot][kMaxRpm] << '\t' << (b.proposed ? std::to_string(b.min_rpm) : "-") << '\t'
              << (b.proposed ? std::to_string(b.max_rpm) : "-") << '\t' << today[slot][kVolume] << '\t'
              << (l.proposed ? std::to_string(levels.values[slot][kVolume]) : "-") << '\t'
              << (l.proposed ? FixedText(l.step_db, 1) : "-") << '\t'
              << (l.heard_lufs ? FixedText(*l.heard_lufs, 1) : "-") << '\t' << Or(note) << '\n';
  }
  return complete;
}

}  // namespace

int RunPropose(const ProposeArgs& args) {
  const bool one = !args.mod.empty() || !args.car.empty();
  if (one == args.all) throw UsageFailure(args.all ? "--all: takes no --mod or --car" : "--mod: a car (--mod and --car) or --all");
  const double limit = WholeIn("--limit", args.limit, 1, 90) / 100.0;
  const int cylinders = args.cylinders.empty() ? 0 : WholeIn("--cylinders", args.cylinders, 1, kMostCylinders);
  std::vector<CarChoice> cars;
  if (one) {
    cars.push_back(ParseCar(args.mod, args.car));
  }
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  if (args.all) {
    // Every car with a profile: a car whose chassis folder is empty has nothing to propose.
    for (int m = 0; m < kModCount; ++m)
      for (int c = 0; c < CarCount(m); ++c)
        if (FileExists(SpelledOnDisk(ProfilePath(sim, m, c)))) cars.push_back({m, c});
  }
  std::cout << "mod\tcar\tslot\tfile\ttype\tcylinders\tengine_speed\tengine_rpm\tmin_rpm\tmax_rpm\tproposed_min_rpm"
               "\tproposed_max_rpm\tvolume\tproposed_volume\tlevel_step_db\theard_lufs\tnotes\n";
  int status = 0;
  for (const CarChoice& car : cars)
    if (!ProposeCar(sim, car, limit, cylinders)) status = 1;
  return status;
}

}  // namespace vornak
