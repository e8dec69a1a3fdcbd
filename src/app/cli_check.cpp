/*
 * Checks the recordings of the chosen cars and prints one tab-separated row for each slot.
 * RunCheck reads the profiles first, then threads draw car-and-slot tasks from a shared counter
 * and store the finished rows under a mutex. The calling thread waits for one car after another
 * and prints its rows once its slots are all counted, so the output keeps the order of the cars
 * however the work is spread. The exit status is the highest that a profile, a cylinder count or a
 * row asked for.
 */
#include "app/cli_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/cli.h"
#include "audio/engine_speed_estimate.h"
#include "backends/recording_prep_file.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

// Recordings are read and analysed on a few threads at once; the rows come out in order.
constexpr unsigned kMostThreads = 8;

// One finished line of the table, its newline included, and the exit status it asks for. It stays
// empty with status 0 for a car without a profile.
struct SlotRow {
  std::string text;
  int status = 0;
};

// A recording that cannot be read becomes a row of its own and no exception; anything other than a
// Failure passes on to the worker that called.
SlotRow CheckSlot(const std::string& prefix, int slot, const std::string& path, int cylinders) {
  std::ostringstream row;
  row << prefix << slot << '\t' << TsvField(path) << '\t';
  int status = 0;
  try {
    const CheckedRecording checked = CheckRecordingAndSpeed(path, cylinders);
    const RecordingCheck& c = checked.check;
    const EngineSpeed& speed = checked.speed;
    const std::string flags = RecordingCheckFlags(c);
    std::string notes;
    for (const std::string& note : RecordingCheckNotes(c)) notes += (notes.empty() ? "" : " ") + note;
    // The order must match the header RunCheck prints. The DC offset is a fraction and its column
    // a percentage, so 0.0125 goes in as 1.25; a value that is not known becomes "-".
    row << c.format.Name() << '\t' << c.rate << '\t' << c.channels << '\t' << FixedText(c.Seconds(), 3) << '\t'
        << FixedText(c.PeakDbfs(), 1) << '\t' << (c.loudness_lufs ? FixedText(*c.loudness_lufs, 1) : "-") << '\t'
        << FixedText(c.dc_offset * 100, 2) << '\t' << FixedText(c.seam_ratio, 2) << '\t' << c.full_scale_samples
        << '\t' << c.over_range_samples << '\t' << c.not_finite_samples << '\t'
        << (cylinders > 0 ? std::to_string(cylinders) : "-") << '\t'
        << (speed.firing_hz ? FixedText(*speed.firing_hz, 2) : "-") << '\t'
        << (speed.rpm ? FixedText(*speed.rpm, 0) : "-") << '\t' << FixedText(speed.confidence, 2) << '\t'
        << EngineSpeedText(speed, cylinders) << '\t' << (notes.empty() ? "-" : TsvField(notes)) << '\t'
        << (flags.empty() ? "-" : flags) << '\n';
    if (!flags.empty()) status = 1;
  } catch (const Failure& unreadable) {
    // Dashes fill the columns from format to not_finite_samples and from firing_hz to notes, so
    // that the reason lands under flags and the row is as wide as the others.
    row << "-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t" << (cylinders > 0 ? std::to_string(cylinders) : "-")
        << "\t-\t-\t-\t-\t-\tunreadable: " << TsvField(unreadable.what()) << '\n';
    status = kCheckIncomplete;
  }
  return {row.str(), status};
}

}  // namespace

int RunCheck(const CheckArgs& args) {
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  int status = 0;
  // The profiles first, in order, on this thread: what they say of themselves goes to
  // stderr as it would one car at a time.
  struct CarTodo {
    std::optional<ChassisOnDisk> chassis;
    int cylinders = 0;
  };
  std::vector<CarTodo> todo(cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    todo[i].chassis = ReadChassisOnDisk("vornak check", sim_folder, cars[i]);
    if (!todo[i].chassis) {
      status = kCheckIncomplete;
      continue;
    }
    const std::optional<int> cylinders = CarCylinders("vornak check", args, *todo[i].chassis);
    if (!cylinders) status = kCheckIncomplete;
    // Without a cylinder count the recordings are still checked, with 0, which prints as "-".
    todo[i].cylinders = cylinders.value_or(0);
  }

  std::vector<std::array<SlotRow, kSlotCount>> rows(cars.size());
  std::vector<int> slots_done(cars.size(), 0);
  std::mutex mutex;
  std::condition_variable car_done;
  std::atomic<size_t> next{0};
  const size_t tasks = cars.size() * kSlotCount;
  const auto work = [&] {
    for (size_t task; (task = next++) < tasks;) {
      // Each task number stands for one slot of one car: with seven slots, task 9 is slot 2 of car
      // 1.
      const size_t car = task / kSlotCount;
      const int slot = static_cast<int>(task % kSlotCount);
      SlotRow row;
      try {
        if (todo[car].chassis)
          row = CheckSlot(CarColumns(args, cars[car]), slot, todo[car].chassis->sound_paths[slot], todo[car].cylinders);
      } catch (const std::exception& failure) {  // not enough memory: that row's check is not made
        row = {CarColumns(args, cars[car]) + std::to_string(slot) + "\t" +
                   TsvField(todo[car].chassis->sound_paths[slot]) +
                   "\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\tunreadable: " + TsvField(failure.what()) + "\n",
               kCheckIncomplete};
      }
      // The row and the count change under one lock, so whoever sees the full count also sees the
      // rows. A car without a profile is counted too, or the printing loop would wait for it
      // forever.
      std::lock_guard<std::mutex> lock(mutex);
      rows[car][slot] = std::move(row);
      if (++slots_done[car] == kSlotCount) car_done.notify_all();
    }
  };
  // hardware_concurrency may return 0, which becomes 1. One car with seven slots on sixteen
  // hardware threads gives 7, the smaller of the tasks and kMostThreads; no cars give 1, as the
  // upper bound may not fall below the lower.
  const unsigned threads =
      std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, std::min<unsigned>(kMostThreads, tasks ? tasks : 1));
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);

  std::cout << (args.all ? "mod\tcar\t" : "")
            << "slot\tfile\tformat\trate\tchannels\tseconds\tpeak_dbfs\tloudness_lufs\tdc_offset_percent\tseam_ratio"
               "\tfull_scale_samples\tover_range_samples\tnot_finite_samples\tcylinders\tfiring_hz\tengine_rpm"
               "\tspeed_confidence\tengine_speed\tnotes\tflags\n";
  ProgressLine progress("vornak check", cars.size());
  // No worker was started in this case, so the rows must be made here before the loop waits for
  // them.
  if (threads == 1) work();
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    std::unique_lock<std::mutex> lock(mutex);
    car_done.wait(lock, [&] { return slots_done[i] == kSlotCount; });
    // Its status was already taken in when the profile was read.
    if (!todo[i].chassis) continue;
    progress.Clear();
    for (const SlotRow& row : rows[i]) {
      std::cout << row.text;
      // The larger status wins: an unreadable recording (3) outranks a flagged one (1), whichever
      // comes first.
      status = std::max(status, row.status);
    }
  }
  for (std::thread& worker : workers) worker.join();
  return status;
}

namespace {

const MediaCommandRun kRun("check", RunCheck);

}  // namespace

}  // namespace vornak
