#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vornak::test {

// Acts on the first top-level widget of type T that shows up, as a user would once it
// is on the screen; polls from the event loop that the dialog itself runs.
template <typename T>
void WhenShown(const std::function<void(T*)>& act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) {
        timer->stop();
        timer->deleteLater();
        act(found);
        return;
      }
    }
  });
  timer->start();
}

}  // namespace vornak::test
