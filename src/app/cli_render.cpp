#include "app/cli_render.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "app/stderr_host.h"
#include "backends/sweep_render.h"
#include "editor/preview.h"
#include "editor/render.h"
#include "loader/profile.h"
#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

bool WholeNumber(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The path as the file system spells it, for a folder copied from Windows.
std::string OnDisk(const std::string& path) { return ResolveCase(path).path; }

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::optional<ChassisOnDisk> ReadChassisOnDisk(const std::string& command, const std::string& sim_folder,
                                               const std::string& mod_text, const std::string& car_text,
                                               int& status) {
  int mod = 0, car = 0;
  std::string usage;
  if (!WholeNumber(mod_text, mod))
    usage = "--mod: \"" + mod_text + "\" is not a whole number";
  else if (!WholeNumber(car_text, car))
    usage = "--car: \"" + car_text + "\" is not a whole number";
  else if (mod < 0 || mod >= kModCount)
    usage = "--mod must be 0 to " + std::to_string(kModCount - 1);
  else if (car < 0 || car >= CarCount(mod))
    usage = "mod " + std::to_string(mod) + " has cars 0 to " + std::to_string(CarCount(mod) - 1);
  if (!usage.empty()) {
    std::cerr << command << ": " << usage << "\n";
    status = kUsageError;
    return std::nullopt;
  }

  ChassisOnDisk chassis;
  Globals& g = chassis.g;
  g.ProgramFolder = ResolveProgramFolder(sim_folder);
  FillCatalog(g);
  FillCrossfadeTable(g);
  g.Sel.ModIndex = static_cast<int16_t>(mod);
  g.Sel.CarIndex = static_cast<int16_t>(car);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  const std::string profile = OnDisk(ProfilePath(g));
  status = 1;
  if (!FileExists(profile)) {
    std::cerr << command << ": the profile \"" << ProfilePath(g) << "\" of " << where << " does not exist.\n";
    return std::nullopt;
  }
  try {
    const Profile read = ParseProfile(ReadFileBytes(profile));
    g.SoundParams = read.params;
    g.SoundFileNames = read.names;
  } catch (const ProfileDamaged& damage) {
    std::cerr << command << ": " << kProfileDamagedMessage << "\n  " << profile << ": " << damage.what() << "\n";
    return std::nullopt;
  } catch (const Failure& failure) {
    std::cerr << command << ": " << failure.what() << "\n";
    return std::nullopt;
  }
  const std::string folder = ChassisSoundDir(g);
  for (int slot = 0; slot < kSlotCount; ++slot) chassis.sound_paths[slot] = OnDisk(folder + g.SoundFileNames[slot]);
  status = 0;
  return chassis;
}

int RunRender(const RenderArgs& args) {
  constexpr const char* kCommand = "vornak render";
  int status = 0;
  std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk(kCommand, args.sim_folder, args.mod, args.car, status);
  if (!chassis) return status;
  const Globals& g = chassis->g;

  RenderRequest request = SliderSweepRequest(g.SoundParams, chassis->sound_paths, g.CrossfadeTable, args.out);
  if (args.from_rpm) request.from_rpm = static_cast<float>(*args.from_rpm);
  if (args.to_rpm) request.to_rpm = static_cast<float>(*args.to_rpm);
  request.seconds = args.seconds;
  request.on_throttle = args.throttle != "off";
  request.rate = args.rate;
  request.threads = args.threads;
  try {
    CheckRenderRequest(request);
  } catch (const Failure& usage) {
    std::cerr << kCommand << ": " << usage.what() << "\n";
    return kUsageError;
  }

  StderrHost host;
  try {
    RenderSweep(PlanRender(request));
  } catch (const RenderRefused& refused) {
    host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
    std::cerr << "  " << refused.what() << "\n";
    return 1;
  } catch (const Failure& failure) {
    std::cerr << kCommand << ": " << failure.what() << "\n";
    return 1;
  }
  const int mod = g.Sel.ModIndex, car = g.Sel.CarIndex;
  std::cout << "Rendered " << g.Catalog.CarLabel[mod][car] << " (mod " << mod << ", car " << car << ") to "
            << args.out << "\n"
            << "  " << Fixed(request.seconds, 3) << " s from " << Fixed(request.from_rpm, 0) << " to "
            << Fixed(request.to_rpm, 0) << " rpm, " << (request.on_throttle ? "on" : "off") << " throttle, "
            << request.rate << " Hz 16-bit stereo\n";
  return 0;
}

}  // namespace vornak
