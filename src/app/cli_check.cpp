#include "app/cli_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/cli.h"
#include "audio/engine_speed_estimate.h"
#include "backends/recording_prep_file.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {

int RunCheck(const CheckArgs& args) {
  const std::string sim_folder = ResolveProgramFolder(args.sim_folder);
  const std::vector<CarChoice> cars = ChosenCars(args, sim_folder);
  int status = 0;
  std::cout << (args.all ? "mod\tcar\t" : "")
            << "slot\tfile\tformat\trate\tchannels\tseconds\tpeak_dbfs\tloudness_lufs\tdc_offset_percent\tseam_ratio"
               "\tfull_scale_samples\tover_range_samples\tnot_finite_samples\tcylinders\tfiring_hz\tengine_rpm"
               "\tspeed_confidence\tengine_speed\tnotes\tflags\n";
  ProgressLine progress("vornak check", cars.size());
  for (size_t i = 0; i < cars.size(); ++i) {
    progress.Show(i, cars[i]);
    const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk("vornak check", sim_folder, cars[i]);
    if (!chassis) {
      status = kCheckIncomplete;
      continue;
    }
    const std::optional<int> cylinders = CarCylinders("vornak check", args, *chassis);
    if (!cylinders) status = kCheckIncomplete;
    const int count = cylinders.value_or(0);
    std::ostringstream rows;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::string& path = chassis->sound_paths[slot];
      rows << CarColumns(args, cars[i]) << slot << '\t' << TsvField(path) << '\t';
      try {
        const CheckedRecording checked = CheckRecordingAndSpeed(path, count);
        const RecordingCheck& c = checked.check;
        const EngineSpeed& speed = checked.speed;
        const std::string flags = RecordingCheckFlags(c);
        std::string notes;
        for (const std::string& note : RecordingCheckNotes(c)) notes += (notes.empty() ? "" : " ") + note;
        rows << c.format.Name() << '\t' << c.rate << '\t' << c.channels << '\t' << FixedText(c.Seconds(), 3) << '\t'
             << FixedText(c.PeakDbfs(), 1) << '\t' << (c.loudness_lufs ? FixedText(*c.loudness_lufs, 1) : "-")
             << '\t' << FixedText(c.dc_offset * 100, 2) << '\t' << FixedText(c.seam_ratio, 2) << '\t'
             << c.full_scale_samples << '\t' << c.over_range_samples << '\t' << c.not_finite_samples << '\t'
             << (count > 0 ? std::to_string(count) : "-") << '\t'
             << (speed.firing_hz ? FixedText(*speed.firing_hz, 2) : "-") << '\t'
             << (speed.rpm ? FixedText(*speed.rpm, 0) : "-") << '\t' << FixedText(speed.confidence, 2) << '\t'
             << EngineSpeedText(speed, count) << '\t' << (notes.empty() ? "-" : TsvField(notes)) << '\t'
             << (flags.empty() ? "-" : flags) << '\n';
        if (!flags.empty()) status = std::max(status, 1);
      } catch (const Failure& unreadable) {
        rows << "-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t" << (count > 0 ? std::to_string(count) : "-")
             << "\t-\t-\t-\t-\t-\tunreadable: " << TsvField(unreadable.what()) << '\n';
        status = kCheckIncomplete;
      }
    }
    progress.Clear();
    std::cout << rows.str();
  }
  return status;
}

}  // namespace vornak
