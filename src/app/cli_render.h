#pragma once
// vornak render: a chassis's profile as it is on disk, rendered to a WAV file as the
// slider preview would play it.
#include <optional>
#include <string>

#include "app/command_table.h"

namespace vornak {

struct RenderArgs {
  std::string sim_folder;
  std::string mod, car;  // as typed; checked by RunRender so its messages name the range
  std::string out;  // "-": standard output
  std::optional<double> from_rpm, to_rpm;  // the slider preview's range when unset
  double seconds = 10;
  std::string throttle = "on";  // on or off
  int rate = 48000;
  int threads = 0;  // 0: one per slot heard, up to the machine's cores
  std::string limiter = "off";  // on or off
};

// 0 when the file is written (its peak and clipped samples reported); 1 when the profile,
// a recording or the file fails, or the preview's message for a value that the mixer or
// the sound bank refuses. Throws UsageFailure for a car not in the catalog or a sweep
// the render cannot take.
int RunRender(const RenderArgs& args);

// The row is defined here, inline: the program defines the options without linking the
// run, which is in the media module (MediaRow).
inline CommandRow RenderCommand() {
  return MediaRow<RenderArgs>(
      "render",
      "render a car's engine sound across its speed range to a WAV file, as the Editor's Slider Play plays it",
      [](CLI::App& render, RenderArgs& args, Takes& takes) {
        AddCar(render, args.mod, args.car, takes);
        const auto option = [&](const char* name, auto& value, const std::string& help, const char* type,
                                const std::string& what, CLI::Validator check) {
          CLI::Option* added = render.add_option(name, value, help)->type_name(type)->check(check);
          takes[added] = what;
        };
        AddOut(render, args.out, "the WAV file to write (16-bit PCM stereo); - writes it to standard output", takes);
        option("--from", args.from_rpm, "engine speed at the start in rpm (default: the slider's lowest)", "RPM",
               "an engine speed in rpm", NumberCheck());
        option("--to", args.to_rpm, "engine speed at the end in rpm (default: the slider's highest)", "RPM",
               "an engine speed in rpm", NumberCheck());
        option("--seconds", args.seconds, "length of the sweep, more than 0 and at most 86400 seconds (default 10)",
               "S", "a number of seconds, more than 0 and at most 86400", NumberCheck(0.0, 24 * 3600.0));
        option("--throttle", args.throttle, "on or off throttle throughout (default on)", "on|off", "on or off",
               OnOrOff());
        option("--rate", args.rate, "sample rate of the file in Hz, 8000 to 192000 (default 48000)", "HZ",
               "a whole number of Hz, 8000 to 192000", WholeNumberCheck(8000, 192000));
        option("--threads", args.threads, "mixing threads; 0, the default, is one per slot heard, up to the cores",
               "N", "a whole number, 0 or more", WholeNumberCheck(0, std::nullopt));
        option("--limiter", args.limiter,
               "OpenAL Soft's output limiter, as Slider Play's output has it (default off: the file is the mix's "
               "exact sum, and the report counts the samples that clip where the slots sum past full scale; on: the "
               "file is what Slider Play plays, peaks held at full scale, every slot mixed on one thread)",
               "on|off", "on or off", OnOrOff());
      });
}

}  // namespace vornak
