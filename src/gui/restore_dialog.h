#pragma once
#include <QDialog>
#include <functional>
#include <vector>

#include "loader/backup_store.h"
#include "loader/loader.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vornak {

// Lists the selected car's backups (time, what made it, the files that differ from
// today's) and restores the chosen one after a confirmation, backing up today's files
// first so the next restore undoes it.
class RestoreDialog : public QDialog {
  Q_OBJECT
 public:
  RestoreDialog(Loader& loader, QWidget* parent = nullptr);

  // Reads the store again and fills the list, newest first.
  void Reload();
  const std::vector<BackupInfo>& Backups() const { return m_backups; }

  // Asks the user a yes/no question; a QMessageBox question unless replaced.
  std::function<bool(const QString& text)> Confirm;
  // Runs after a restore succeeded, before the dialog closes.
  std::function<void()> OnRestored;

 private:
  void RestoreSelected();

  Loader& m_loader;
  std::vector<BackupInfo> m_backups;
  std::vector<std::vector<std::string>> m_differing;
  QLabel* m_heading;
  QTreeWidget* m_list;
  QPushButton* m_restore_button;
};

}  // namespace vornak
