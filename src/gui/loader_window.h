#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loader/loader.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vornak {

struct SoundSetEntry;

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

  // What the command buttons do; set by the program's wiring. Import… hands on the
  // archive the user chose.
  std::function<void()> OnEdit;
  std::function<void()> OnSave;
  std::function<void()> OnDeleteSave;
  std::function<void(const std::string& archive)> OnImport;
  // Called with the restore dialog just before it runs, so a test can drive it.
  std::function<void(class RestoreDialog&)> OnRestoreDialog;
  // The archive the user chose for an export (`save`) or an import; "" when cancelled. A
  // file dialog unless replaced.
  std::function<QString(bool save)> ChooseArchive;
  // Called with the import's list of changes just before it runs, so a test can drive it.
  std::function<void(class ImportDialog&)> OnImportDialog;
  // Asks whether to install the sounds just imported; a question box unless replaced.
  std::function<bool(const QString& text)> ConfirmInstall;

  // The selected car's sound set written to `path`; says how it went.
  void ExportTo(const QString& path);
  // The import dialog over this window, listing what the archive's `entries` change in
  // the selected car; true when the user imported them.
  bool RunImportDialog(std::vector<SoundSetEntry> entries, uint64_t archive_bytes, const std::string& archive);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PressEnter();
  // The selected car's backups; a restore then reads the profile and options file again.
  void OpenRestore();

  Loader& m_loader;
  Host& m_host;
  // The controls; each keeps the original form's control name as its objectName
  // (Label1, Combo1, Frame1, Option1_0, DeleteSave, Save, Edit, CmdRestore, CmdExport,
  // CmdImport).
  QLabel* m_mod_label;
  QComboBox* m_mod_box;
  QGroupBox* m_cars_frame;
  std::array<QRadioButton*, kMaxCars> m_car_buttons{};
  QPushButton* m_delete_save_button;
  QPushButton* m_save_button;
  QPushButton* m_editor_button;
  QPushButton* m_restore_button;
  QPushButton* m_export_button;
  QPushButton* m_import_button;
  bool m_centred = false;
};

}  // namespace vornak
