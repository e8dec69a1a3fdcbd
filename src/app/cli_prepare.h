#pragma once
// What check, tune and loop share: one car or every car of the folder, the cylinder
// count remembered beside a car's sounds, and a progress line on a terminal.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/command_table.h"

namespace vornak {

// The cars a command runs on, as typed: --mod and --car, or --all.
struct CarsArgs {
  std::string sim_folder;
  std::string mod, car;
  bool all = false;
  std::string cylinders;  // --cylinders N as typed; "" when not given
};

// --mod and --car (neither required), --all and --cylinders, read into `args`.
void AddCars(CLI::App& command, CarsArgs& args, Takes& takes);
// --slot S, 0 to 6, read into `slot`.
void AddSlot(CLI::App& command, std::string& slot, Takes& takes);

// The cars named: the one of --mod and --car, or with --all every car of the catalog
// whose profile is in the folder, in vornak list's order. Throws UsageFailure for --all
// beside --mod or --car, for neither, or for --cylinders with --all (each car has its own).
std::vector<CarChoice> ChosenCars(const CarsArgs& args, const std::string& sim_folder);

// The car's cylinder count: --cylinders N, which is then remembered beside its sounds,
// else the one remembered there; 0 when neither. Prints why to stderr and gives nullopt
// when the remembered one cannot be read or the new one cannot be written.
std::optional<int> CarCylinders(const std::string& command, const CarsArgs& args, const ChassisOnDisk& chassis);

// The one slot --slot names ("" for every slot). Throws UsageFailure for another.
std::vector<int> ChosenSlots(const std::string& slot);

// Leading columns of a row when a command runs over every car: "mod\tcar\t", else "".
std::string CarColumns(const CarsArgs& args, CarChoice car);

// What tune and loop do with each chosen slot's recording of each chosen car: prints
// `header` (after the car columns with --all), then per car, once its progress line is
// cleared, one row per slot. A recording two slots share is written once; the later slot
// says "as slot N" and names `out_name` of it. `row` gets the row after its file column,
// writes the rest of it with its newline and returns false when it failed. A car whose
// profile or cylinder count cannot be read fails with its line on stderr. The status: 0,
// or 1 when anything failed.
int ForEachChosenRecording(const std::string& command, const CarsArgs& args, const std::string& slot,
                           const std::string& header, const std::function<std::string(const std::string&)>& out_name,
                           const std::function<bool(std::ostream& rest, const std::string& path, int slot,
                                                    int cylinders)>& row);

// A line on standard error, redrawn in place, while a run over many cars goes on; only
// when standard error is a terminal, and cleared when the run ends.
class ProgressLine {
 public:
  ProgressLine(std::string command, size_t total);
  ~ProgressLine();
  void Show(size_t done, CarChoice car);
  // Before rows go to standard output, which may be the same terminal.
  void Clear();

 private:
  std::string m_command;
  size_t m_total;
  bool m_shown = false;
  bool m_terminal;
};

}  // namespace vornak
