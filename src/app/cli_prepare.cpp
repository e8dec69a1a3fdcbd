#include "app/cli_prepare.h"

#include <charconv>
#include <iostream>
#include <sstream>

#include "loader/car_engine.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "platform/printable.h"

namespace vornak {

void AddCars(CLI::App& command, CarsArgs& args, Takes& takes) {
  AddCar(command, args.mod, args.car, takes, false);
  command.add_flag("--all", args.all, "every car of the folder whose profile exists, instead of --mod and --car");
  CLI::Option* cylinders =
      command
          .add_option("--cylinders", args.cylinders,
                      "the car's engine's cylinder count, 1 to 16, remembered beside its sounds (vornak-engine.txt) "
                      "for every later run; the engine speed is the firing frequency x 120 / N")
          ->check(WholeNumberCheck(1, kMostCylinders))
          ->type_name("N");
  takes[cylinders] = "a whole number, 1 to 16";
}

void AddSlot(CLI::App& command, std::string& slot, Takes& takes) {
  CLI::Option* option = command.add_option("--slot", slot, "only this slot, 0 to 6 (default: all seven)")
                            ->check(WholeNumberCheck(0, kSlotCount - 1))
                            ->type_name("S");
  takes[option] = "a slot number, 0 to 6";
}

std::vector<CarChoice> ChosenCars(const CarsArgs& args, const std::string& sim_folder) {
  if (args.all && (!args.mod.empty() || !args.car.empty()))
    throw UsageFailure("--all: names every car of the folder; leave out --mod and --car");
  if (args.all && !args.cylinders.empty())
    throw UsageFailure("--cylinders: is one car's; give it with --mod and --car, once per car");
  if (!args.all && args.mod.empty() && !args.car.empty())
    throw UsageFailure("--mod: required: a mod number (the first column of vornak list)");
  if (!args.all && !args.mod.empty() && args.car.empty())
    throw UsageFailure("--car: required: a car number (the fourth column of vornak list)");
  if (!args.all && (args.mod.empty() || args.car.empty()))
    throw UsageFailure("--mod and --car: name the car (vornak list numbers them), or give --all for every car");
  if (!args.all) return {ParseCar(args.mod, args.car)};
  std::vector<CarChoice> cars;
  for (int mod = 0; mod < kModCount; ++mod)
    for (int car = 0; car < CarCount(mod); ++car)
      if (FileExists(SpelledOnDisk(ProfilePath(sim_folder, mod, car)))) cars.push_back({mod, car});
  return cars;
}

std::optional<int> CarCylinders(const std::string& command, const CarsArgs& args, const ChassisOnDisk& chassis) {
  const std::string folder = ChassisSoundDir(chassis.sim_folder, chassis.car.mod, chassis.car.car);
  try {
    if (!args.cylinders.empty()) {
      int count = 0;
      const auto [end, ec] =
          std::from_chars(args.cylinders.data(), args.cylinders.data() + args.cylinders.size(), count);
      if (ec != std::errc() || end != args.cylinders.data() + args.cylinders.size() || count < 1 ||
          count > kMostCylinders)
        throw UsageFailure("--cylinders: must be a whole number from 1 to " + std::to_string(kMostCylinders));
      WriteCylinderCount(folder, count);
      return count;
    }
    return ReadCylinderCount(folder).value_or(0);
  } catch (const UsageFailure&) {
    throw;
  } catch (const Failure& failure) {
    std::cerr << command << ": " << Printable(Sentence("the cylinder count of mod " + std::to_string(chassis.car.mod) +
                                                       ", car " + std::to_string(chassis.car.car) + ": " +
                                                       failure.what()))
              << "\n";
    return std::nullopt;
  }
}

// The one slot --slot names, or every slot.
std::vector<int> ChosenSlots(const std::string& slot) {
  if (slot.empty()) return {0, 1, 2, 3, 4, 5, 6};
  int value = -1;
  const auto [end, ec] = std::from_chars(slot.data(), slot.data() + slot.size(), value);
  if (ec != std::errc() || end != slot.data() + slot.size() || value < 0 || value >= kSlotCount)
    throw UsageFailure("--slot: must be a whole number from 0 to " + std::to_string(kSlotCount - 1));
  return {value};
}

std::string CarColumns(const CarsArgs& args, CarChoice car) {
  return args.all ? std::to_string(car.mod) + "\t" + std::to_string(car.car) + "\t" : "";
}

ProgressLine::ProgressLine(std::string command, size_t total)
    : m_command(std::move(command)), m_total(total), m_terminal(total > 1 && StandardErrorIsTerminal()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Clear() {
  if (m_shown) std::cerr << "\r\x1b[K" << std::flush;
  m_shown = false;
}

void ProgressLine::Show(size_t done, CarChoice car) {
  if (!m_terminal) return;
  std::cerr << "\r\x1b[K" << m_command << ": mod " << car.mod << ", car " << car.car << " (" << done + 1 << " of "
            << m_total << ")" << std::flush;
  m_shown = true;
}

int ForEachChosenRecording(const std::string& command, const CarsArgs& args, const std::string& slot_arg,
                           const std::string& header, const std::function<std::string(const std::string&)>& out_name,
                           const std::function<bool(std::ostream& rest, const std::string& path, int slot,
                                                    int cylinders)>& row) {
  const std::vector<int> slots = ChosenSlots(slot_arg);
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  int status = 0;
  std::cout << (args.all ? "mod\tcar\t" : "") << header << '\n';
  ProgressLine progress(command, cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk(command, sim_folder, cars[i]);
    const std::optional<int> cylinders = chassis ? CarCylinders(command, args, *chassis) : std::nullopt;
    if (!chassis || !cylinders) {
      status = 1;
      continue;
    }
    std::ostringstream rows;
    for (const int slot : slots) {
      const std::string& path = chassis->sound_paths[slot];
      rows << CarColumns(args, cars[i]) << slot << '\t' << TsvField(path) << '\t';
      int shared = -1;
      for (const int earlier : slots)
        if (earlier < slot && chassis->sound_paths[earlier] == path) shared = shared < 0 ? earlier : shared;
      if (shared >= 0) {
        rows << TsvField(out_name(path)) << "\t-\t-\t-\t-\tas slot " << shared << '\n';
        continue;
      }
      if (!row(rows, path, slot, *cylinders)) status = 1;
    }
    progress.Clear();
    std::cout << rows.str();
  }
  return status;
}

}  // namespace vornak
