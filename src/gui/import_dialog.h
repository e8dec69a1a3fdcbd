#pragma once
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "loader/sound_set.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vornak {

// What an import into the selected car will replace, add or keep, listed before anything
// is written (as the restore dialog lists a restore), with the archive's profile to take
// when it holds several; Import then backs up and writes. Recordings the archive lacks,
// which the car's own files would stand in for, are set apart in the list and the
// heading, and Import waits until the user chooses to keep them. Import plans again
// under the lock and, when that list differs from the one shown, shows it instead of
// importing: what the list showed is what an import does.
class ImportDialog : public QDialog {
  Q_OBJECT
 public:
  // `entries`: the archive as its reader gave them; `archive` names it.
  ImportDialog(Loader& loader, std::vector<SoundSetEntry> entries, uint64_t archive_bytes, const std::string& archive,
               QWidget* parent = nullptr);

  // The plan shown, or none when the archive is refused (the heading says why).
  const std::optional<ImportPlan>& Plan() const { return m_plan; }
  // Plans again for the profile chosen and fills the list.
  void Reload();
  // Imports as planned; true when it did. The dialog then closes.
  bool ImportNow();

 private:
  ImportRequest Request() const;
  // Shows `plan` (its list, heading, the choice to keep) as it is.
  void Show(const ImportPlan& plan);

  Loader& m_loader;
  std::vector<SoundSetEntry> m_entries;
  uint64_t m_archive_bytes;
  std::string m_archive;
  std::optional<ImportPlan> m_plan;
  QLabel* m_heading;
  QComboBox* m_profiles;
  QTreeWidget* m_list;
  QCheckBox* m_keep_own;
  QPushButton* m_import_button;
};

}  // namespace vornak
