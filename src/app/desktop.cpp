/*
 * Runs the window program from one stack frame: the host and controllers are declared before the
 * Program that refers to them, so they outlive it and last through the event loop.
 */
#include "app/desktop.h"

#include <QApplication>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/qt_host.h"

namespace vornak {

int RunDesktop(const std::string& program_folder, const std::function<void(LoaderWindow&)>& before_start) {
  QtHost host;
  SdlControllers controllers;
  Program program(host, OpenAlDefaultDeviceFactory(), controllers, program_folder);
  if (before_start) before_start(program.main_window);
  program.Start();
  return QApplication::exec();
}

}  // namespace vornak
