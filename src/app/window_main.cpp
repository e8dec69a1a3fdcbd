// The window program's module: Qt, the windows and their back ends, entered once per run
// through VornakWindowMain.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/cli.h"
#include "app/desktop.h"
#include "app/desktop_folder.h"
#include "app/program_modules.h"
#include "gui/qt_host.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/identity.h"
#include "platform/process.h"

namespace vornak {
namespace {

constexpr const char* kNeedsADisplay = "vornak: the window program needs a display (X11 or Wayland), and there is none";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt ends the program with its own words when no platform plugin can start (exit 134 and
// "Reinstalling the application may fix this problem"); this says what is missing instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    std::cerr << text.toLocal8Bit().constData() << "\n";
    return;
  }
  // Qt's first sentence says what failed; its advice to reinstall does not apply.
  const QString failed = text.section('\n', 0, 0).section(". ", 0, 0);
  std::cerr << kNeedsADisplay << " that it can open.\n  " << Printable(failed.toLocal8Bit().toStdString()) << "\n";
  std::_Exit(1);
}

// Ctrl+C or a kill ends the window program as its windows would: the event loop returns
// and the program exits 0. A second signal, while a preview's loop runs its own passes,
// ends the program at once.
void EndOnSignals(QApplication& app) {
  const int fd = WatchEndSignals();
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

int RunWindowProgramHere(int argc, char** argv, const char* sim_folder, int choose_sim_folder) {
  // A platform named outright (offscreen, a test's) is Qt's to start; otherwise there
  // must be a display to open.
  if (!Set("QT_QPA_PLATFORM") && !WindowSystemAvailable()) {
    std::cerr << kNeedsADisplay << " (DISPLAY and WAYLAND_DISPLAY are not set).\n"
              << "The subcommands work without one: vornak --help.\n";
    return 1;
  }
  qInstallMessageHandler(OnQtMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  // The window's class on X11 ("Vornak", the desktop file's StartupWMClass) and its app id
  // on Wayland (the desktop file's name), so a desktop matches the window to its menu entry.
  QApplication::setApplicationName("Vornak");
  QGuiApplication::setDesktopFileName("org.vornak.Vornak");
  EndOnSignals(app);
  QtHost host;
  const std::string folder = DesktopSimFolder(sim_folder, choose_sim_folder != 0, ExecutableFolder(), host);
  if (folder.empty()) return 0;  // the user cancelled the folder dialog
  std::string entered;
  try {
    entered = EnterSimFolder(folder);
  } catch (const IdentityRefused& refused) {
    const std::string text = Sentence(refused.what()) + " Nothing was done.";
    std::cerr << "vornak: " << Printable(text, true) << "\n";
    host.ShowMessage("Vornak " + text, Icon::Error, kDefaultTitle);
    return 1;
  }
  return RunDesktop(entered);
}

}  // namespace
}  // namespace vornak

extern "C" VORNAK_MODULE_ENTRY int VornakWindowMain(int argc, char** argv, const char* sim_folder,
                                                                       int choose_sim_folder) {
  // A failure that no window handled ends the program with its reason and status 1, not
  // through std::terminate (the windows report their own failures as they happen).
  try {
    return vornak::RunWindowProgramHere(argc, argv, sim_folder, choose_sim_folder);
  } catch (const std::exception& failure) {
    std::cerr << "vornak: " << vornak::Printable(failure.what(), true) << "\n";
  }
  return 1;
}
