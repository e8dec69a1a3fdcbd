#pragma once
#include <QWidget>
#include <array>
#include <functional>

#include "loader/loader.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vornak {

// The Loader window: shows the Loader model and hands the user's choices to it.
class LoaderWindow : public QWidget {
  Q_OBJECT
 public:
  LoaderWindow(Loader& loader, Host& host);

  // The start-up sequence, then the widgets take the model's state.
  void FormLoad();
  // Centres the window on the screen and shows it.
  void ShowCentred();
  // Brings the widgets in line with the model (signals blocked: no handler runs).
  void Sync();

  Loader& Model() { return m_loader; }

  // What the command buttons do; set by the program's wiring.
  std::function<void()> OnEdit;
  std::function<void()> OnSave;
  std::function<void()> OnDeleteSave;
  // Called with the restore dialog just before it runs, so a test can drive it.
  std::function<void(class RestoreDialog&)> OnRestoreDialog;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PressEnter();
  // The selected car's backups; a restore then reads the profile and options file again.
  void OpenRestore();

  Loader& m_loader;
  Host& m_host;
  QLabel* m_label1;
  QComboBox* m_combo1;
  QGroupBox* m_frame1;
  std::array<QRadioButton*, kMaxCars> m_option1{};
  QPushButton* m_delete_save;
  QPushButton* m_save;
  QPushButton* m_edit;
  QPushButton* m_restore;
  bool m_centred = false;
};

}  // namespace vornak
