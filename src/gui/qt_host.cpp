#include "gui/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vornak {

QtHost::QtHost() { m_clock.start(); }

void QtHost::ShowMessage(const std::string& text, Icon icon, const std::string& title) {
  QMessageBox box;
  box.setIcon(icon == Icon::Error     ? QMessageBox::Critical
              : icon == Icon::Warning ? QMessageBox::Warning
                                      : QMessageBox::Information);
  box.setWindowTitle(QString::fromStdString(title));
  // Texts are single-byte in spirit; the calibration prompt separates its lines with
  // lone carriage returns, which a box shows as line breaks.
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n").replace('\r', '\n');
  box.setText(shown);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void QtHost::EndProgram(int status) {
  QApplication::closeAllWindows();
  std::fflush(nullptr);
  std::_Exit(status);
}

void QtHost::PumpEvents() {
  // Serve what is pending; when nothing is, sleep in the event loop until the next
  // event instead of spinning.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtHost::PumpPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int32_t QtHost::TickCount() { return static_cast<int32_t>(m_clock.elapsed()); }

void QtHost::PumpEventsUntil(int32_t deadline) {
  while (TickCount() < deadline) {
    // A precise timer: a coarse one may wake a few per cent early or late, which would
    // cost an extra wake-up or stretch the pedal preview's 30 ms tick.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::max(1, deadline - TickCount()));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace vornak
