#include "app/cli_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "backends/recording_file.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {

int RunCheck(const CheckArgs& args) {
  const std::optional<ChassisOnDisk> chassis =
      ReadChassisOnDisk("vornak check", args.sim_folder, ParseCar(args.mod, args.car));
  if (!chassis) return kCheckIncomplete;
  int status = 0;

  std::cout << "slot\tfile\tformat\trate\tchannels\tseconds\tpeak_dbfs\tloudness_lufs\tdc_offset_percent\tseam_ratio"
               "\tfull_scale_samples\tover_range_samples\tnot_finite_samples\tnotes\tflags\n";
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string& path = chassis->sound_paths[slot];
    std::cout << slot << '\t' << TsvField(path) << '\t';
    try {
      const RecordingCheck c = CheckRecordingFile(path);
      const std::string flags = RecordingCheckFlags(c);
      std::string notes;
      for (const std::string& note : RecordingCheckNotes(c)) notes += (notes.empty() ? "" : " ") + note;
      std::cout << c.format.Name() << '\t' << c.rate << '\t' << c.channels << '\t' << FixedText(c.Seconds(), 3) << '\t'
                << FixedText(c.PeakDbfs(), 1) << '\t' << (c.loudness_lufs ? FixedText(*c.loudness_lufs, 1) : "-")
                << '\t' << FixedText(c.dc_offset * 100, 2) << '\t' << FixedText(c.seam_ratio, 2) << '\t'
                << c.full_scale_samples << '\t' << c.over_range_samples << '\t' << c.not_finite_samples << '\t'
                << (notes.empty() ? "-" : TsvField(notes)) << '\t' << (flags.empty() ? "-" : flags) << '\n';
      if (!flags.empty()) status = std::max(status, 1);
    } catch (const Failure& unreadable) {
      std::cout << "-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\tunreadable: " << TsvField(unreadable.what()) << '\n';
      status = kCheckIncomplete;
    }
  }
  return status;
}

namespace {

const MediaCommandRun kRun("check", RunCheck);

}  // namespace

}  // namespace vornak
