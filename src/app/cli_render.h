#pragma once
// vornak render: a chassis's profile as it is on disk, rendered to a WAV file as the
// slider preview would play it.
#include <optional>
#include <string>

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

}  // namespace vornak
