#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace vornak::test {

// How long a test waits for a dialog to show and close: long enough for a machine loaded
// on every core, short enough that a hang fails in seconds rather than at CTest's timeout.
constexpr int kDialogDeadlineMs = 20000;

// Closes `dialog` so that the exec() running it returns, whatever the dialog is.
inline void ForceClose(QWidget* dialog) {
  if (auto* progress = qobject_cast<QProgressDialog*>(dialog))
    progress->cancel();
  else if (auto* plain = qobject_cast<QDialog*>(dialog))
    plain->done(QDialog::Rejected);
  else
    dialog->close();
}

// Answers the dialog of type T (named `name`, when one is given) that the code under test
// opens while this object lives. `answer` runs on every poll while that dialog stays open,
// not once: a dialog may ignore an answer that comes before it is ready. A dialog that has
// not shown and closed within the deadline fails the test naming `what` and is closed, so
// its exec() returns; one that never showed while this object lived fails it too.
template <typename T>
class DialogAnswer {
 public:
  DialogAnswer(std::string what, std::function<void(T&)> answer, QString name = {},
               int deadline_ms = kDialogDeadlineMs)
      : m_state(std::make_shared<State>()) {
    m_state->what = std::move(what);
    m_state->timer = new QTimer;
    m_state->timer->setInterval(5);
    m_state->since.start();
    std::weak_ptr<State> weak = m_state;
    QObject::connect(m_state->timer, &QTimer::timeout, m_state->timer, [weak, answer, name, deadline_ms] {
      auto state = weak.lock();
      if (!state) return;
      if (!state->dialog) {
        if (state->shown) {  // it was destroyed: answered
          state->timer->stop();
          return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* found = qobject_cast<T*>(w);
          if (found && found->isVisible() && (name.isEmpty() || found->objectName() == name)) {
            state->dialog = found;
            state->shown = true;
            break;
          }
        }
      }
      if (state->dialog && !state->dialog->isVisible()) {
        state->timer->stop();
        return;
      }
      if (state->since.elapsed() > deadline_ms) {
        if (!state->late) {
          state->late = true;
          ADD_FAILURE() << "awaited " << state->what << ": "
                        << (state->shown ? "still open after answering" : "never shown") << " after "
                        << deadline_ms << " ms";
        }
        // Nothing may keep a test waiting: close the dialog, or whatever modal holds it up.
        if (state->dialog)
          ForceClose(state->dialog);
        else if (QWidget* modal = QApplication::activeModalWidget())
          ForceClose(modal);
        return;
      }
      // An answer that opens a modal of its own (an overwrite question) polls again from
      // inside it: the dialog is answered once at a time.
      if (state->dialog && !state->answering) {
        state->answering = true;
        answer(*state->dialog);
        state->answering = false;
      }
    });
    m_state->timer->start();
  }
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;
  DialogAnswer(DialogAnswer&&) = default;
  DialogAnswer& operator=(DialogAnswer&&) = default;
  ~DialogAnswer() {
    if (!m_state) return;
    if (!m_state->shown && !m_state->late) ADD_FAILURE() << "awaited " << m_state->what << ": never shown";
    delete m_state->timer;
  }

  bool Shown() const { return m_state->shown; }

 private:
  struct State {
    std::string what;
    QTimer* timer = nullptr;
    QElapsedTimer since;
    QPointer<T> dialog;
    bool shown = false;
    bool late = false;
    bool answering = false;
  };
  std::shared_ptr<State> m_state;
};

// Answers a file dialog with `path` as a user does: typed into its name box, then its
// accept button. QFileDialog::selectFile leaves a focused name box empty, and accepting
// an empty name only enters the current folder, so the box is written directly.
inline void AnswerWithPath(QFileDialog& dialog, const QString& path) {
  if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
    name->setText(path);
  else
    dialog.selectFile(path);
  QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
}

}  // namespace vornak::test
