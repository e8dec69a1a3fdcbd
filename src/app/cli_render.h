#pragma once
// vornak render and vornak check: a chassis's profile as it is on disk, rendered to a WAV
// file as the slider preview would play it, or its recordings checked.
#include <array>
#include <optional>
#include <string>

#include "loader/globals.h"

namespace vornak {

struct RenderArgs {
  std::string sim_folder;
  std::string mod, car;  // as typed; checked by RunRender so its messages name the range
  std::string out;
  std::optional<double> from_rpm, to_rpm;  // the slider preview's range when unset
  double seconds = 10;
  std::string throttle = "on";  // on or off
  int rate = 48000;
  int threads = 0;  // 0: one per slot heard, up to the machine's cores
};

struct CheckArgs {
  std::string sim_folder;
  std::string mod, car;
};

// 0 when the file is written; 1 when the profile, a recording or the file fails, or the
// preview's message for a value that the mixer or the sound bank refuses; 2 for a usage
// error.
int RunRender(const RenderArgs& args);
// One tab-separated line per slot under a header. 0 when every recording was read and
// none is flagged; 1 otherwise; 2 for a usage error.
int RunCheck(const CheckArgs& args);

// What both read: the chassis's profile and where its recordings are.
struct ChassisOnDisk {
  Globals g;  // the catalog, the crossfade table, the selection and the profile's tables
  std::array<std::string, kSlotCount> sound_paths;
};
// Prints why to stderr (prefixed with `command`) and returns nullopt, with the status
// to end with in `status`, when the mod or car is not in the catalog or the profile
// cannot be read.
std::optional<ChassisOnDisk> ReadChassisOnDisk(const std::string& command, const std::string& sim_folder,
                                               const std::string& mod, const std::string& car, int& status);

}  // namespace vornak
