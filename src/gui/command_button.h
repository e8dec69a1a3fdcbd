#pragma once
// Command buttons that behave as the desktop's own: the one with the focus shows its
// focus ring also after a mouse click (Qt shows it only after a keyboard focus change),
// and Enter presses it. Header only and without signals of its own, so it needs no moc.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vornak {

class CommandButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Enter presses the focused button, so its focus must never be invisible.
    if (hasFocus()) option.state |= QStyle::State_KeyboardFocusChange;
    painter.drawControl(QStyle::CE_PushButton, option);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// Draws the window's command button that has the focus as its default button, and
// `fallback` (may be null) when none has it: the look follows the button that Enter
// presses. The focus of a hidden or inactive window is the one it gets back. Only the
// window's own buttons: a dialog parented to it is a window of its own, whose default
// is its own business (clearing it would leave Return there pressing nothing).
inline void DefaultFollowsFocus(QWidget* window, QPushButton* fallback) {
  auto update = [window, fallback] {
    auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
    if (focused && !focused->isEnabled()) focused = nullptr;
    QPushButton* shown = focused ? focused : fallback;
    for (QPushButton* button : window->findChildren<QPushButton*>())
      if (button->window() == window && button->isDefault() != (button == shown)) button->setDefault(button == shown);
  };
  QObject::connect(qApp, &QApplication::focusChanged, window, update);
  update();
}

}  // namespace vornak
