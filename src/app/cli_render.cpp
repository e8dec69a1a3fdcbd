#include "app/cli_render.h"

#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "app/stderr_host.h"
#include "backends/sweep_render.h"
#include "editor/preview.h"
#include "editor/render.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

int RunRender(const RenderArgs& args) {
  constexpr const char* kCommand = "vornak render";
  const std::optional<ChassisOnDisk> chassis =
      ReadChassisOnDisk(kCommand, args.sim_folder, ParseCar(args.mod, args.car));
  if (!chassis) return 1;
  RenderRequest request =
      SliderSweepRequest(chassis->profile.SoundParams, chassis->sound_paths, BuiltInCrossfadeTable(), args.out);
  if (args.from_rpm) request.from_rpm = static_cast<float>(*args.from_rpm);
  if (args.to_rpm) request.to_rpm = static_cast<float>(*args.to_rpm);
  request.seconds = args.seconds;
  request.on_throttle = args.throttle != "off";
  request.rate = args.rate;
  request.threads = args.threads;
  WithContext<UsageFailure>("", [&] { CheckRenderRequest(request); });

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
  const int mod = chassis->car.mod, car = chassis->car.car;
  std::cout << "Rendered " << BuiltInCatalog().CarLabel[mod][car] << " (mod " << mod << ", car " << car << ") to "
            << args.out << "\n"
            << "  " << Fixed(request.seconds, 3) << " s from " << Fixed(request.from_rpm, 0) << " to "
            << Fixed(request.to_rpm, 0) << " rpm, " << (request.on_throttle ? "on" : "off") << " throttle, "
            << request.rate << " Hz 16-bit stereo\n";
  return 0;
}

}  // namespace vornak
