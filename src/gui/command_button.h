#pragma once
// Command buttons that behave as the desktop's own: the one with the focus shows its
// focus ring also after a mouse click (Qt shows it only after a keyboard focus change),
// and Enter presses it. Header only and without signals of its own, so it needs no moc.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <vector>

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
// The push buttons of `parent`'s widgets, entering no window of their own. The focus
// changes while a dialog parented to the window is destroyed, when the dialog's children
// are already going: walking into it (as findChildren does) reads freed widgets.
inline void OwnButtons(const QObject* parent, std::vector<QPushButton*>& out) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    if (auto* button = qobject_cast<QPushButton*>(widget)) out.push_back(button);
    OwnButtons(widget, out);
  }
}

inline void DefaultFollowsFocus(QWidget* window, QPushButton* fallback) {
  auto update = [window, fallback] {
    auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
    if (focused && !focused->isEnabled()) focused = nullptr;
    QPushButton* shown = focused ? focused : fallback;
    std::vector<QPushButton*> buttons;
    OwnButtons(window, buttons);
    for (QPushButton* button : buttons)
      if (button->isDefault() != (button == shown)) button->setDefault(button == shown);
  };
  QObject::connect(qApp, &QApplication::focusChanged, window, update);
  update();
}

}  // namespace vornak
