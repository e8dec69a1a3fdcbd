#include "gui/import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "backends/sound_archive.h"
#include "gui/command_button.h"
#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "platform/failure.h"

namespace vornak {

ImportDialog::ImportDialog(Loader& loader, std::vector<SoundSetEntry> entries, uint64_t archive_bytes,
                           const std::string& archive, QWidget* parent)
    : QDialog(parent),
      m_loader(loader),
      m_entries(std::move(entries)),
      m_archive_bytes(archive_bytes),
      m_archive(archive) {
  setObjectName("ImportDialog");
  setWindowTitle("Import a Sound Set");
  m_heading = new QLabel;
  m_heading->setObjectName("ImportHeading");
  m_heading->setWordWrap(true);
  m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_profiles = new QComboBox;
  m_profiles->setObjectName("ImportProfile");
  m_profiles->setToolTip("The archive holds several profiles: the one to take");
  m_list = new QTreeWidget;
  m_list->setObjectName("ImportChanges");
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({"Change", "File in the chassis folder", "From the archive"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->header()->setStretchLastSection(true);
  m_list->setMinimumWidth(860);

  m_keep_own = new QCheckBox("Import the profile over the car's own recordings of the names the archive lacks");
  m_keep_own->setObjectName("ImportKeepOwn");
  m_keep_own->setVisible(false);
  connect(m_keep_own, &QCheckBox::toggled, this, [this] {
    if (m_plan) Show(*m_plan);
  });

  auto* buttons = new QDialogButtonBox;
  m_import_button = new CommandButton("Import");
  m_import_button->setObjectName("ImportConfirm");
  m_import_button->setDefault(true);
  buttons->addButton(m_import_button, QDialogButtonBox::AcceptRole);
  QPushButton* cancel = new CommandButton("Cancel");
  cancel->setObjectName("ImportCancel");
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  connect(m_import_button, &QPushButton::clicked, this, [this] { ImportNow(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_profiles, &QComboBox::currentIndexChanged, this, [this] { Reload(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addWidget(m_profiles);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_keep_own);
  layout->addWidget(buttons);

  // Several profiles: the choice is offered, none taken for the user.
  std::vector<std::string> profiles;
  try {
    profiles = SoundSetProfiles(m_entries);
  } catch (const Failure&) {
    // The plan below names the entry.
  }
  if (profiles.size() > 1) {
    const QSignalBlocker block(m_profiles);
    m_profiles->addItem("Choose the profile to take…");
    for (const auto& profile : profiles) m_profiles->addItem(QString::fromStdString(profile));
  }
  m_profiles->setVisible(profiles.size() > 1);
  Reload();
  // The arrow keys choose a profile, Return imports, Escape cancels, from the first moment.
  if (profiles.size() > 1)
    m_profiles->setFocus();
  else
    m_list->setFocus();
}

ImportRequest ImportDialog::Request() const {
  ImportRequest request;
  request.sim_folder = m_loader.SimFolder();
  request.mod = m_loader.Sel.ModIndex;
  request.car = m_loader.Sel.CarIndex;
  request.entries = m_entries;
  request.archive_bytes = m_archive_bytes;
  if (m_profiles->currentIndex() > 0) request.profile = m_profiles->currentText().toStdString();
  request.check = CheckRecording;
  request.keep_own = m_keep_own->isChecked();
  return request;
}

namespace {

// The list's rows for a plan, each its three columns: what the list shows, and what is
// compared when the import plans again.
std::vector<QStringList> ListRows(const ImportPlan& plan) {
  std::vector<QStringList> rows;
  for (const auto& file : plan.files)
    rows.push_back({file.unchanged ? "unchanged"
                    : file.exists  ? "replaced"
                                   : "added",
                    QString::fromStdString(file.relative),
                    QString::fromStdString(file.entry) + (file.below ? "  (below the profile's folder)" : "")});
  for (const auto& entry : plan.ignored)
    rows.push_back(
        {"ignored", "(left by another system, not part of the sound set)", QString::fromStdString(entry)});
  for (const auto& kept : plan.kept)
    rows.push_back({"KEPT: not in the archive", QString::fromStdString(kept.relative), "the car's own file stays"});
  return rows;
}

}  // namespace

void ImportDialog::Reload() {
  m_plan.reset();
  m_list->clear();
  const int mod = m_loader.Sel.ModIndex, car = m_loader.Sel.CarIndex;
  const QString label = QString::fromStdString(BuiltInCatalog().CarLabel.at(mod).at(car));
  const QString archive = QFileInfo(QString::fromStdString(m_archive)).fileName();
  try {
    // Planned under the lock, as the import itself will be, so the list is what is on disk.
    const InstallLock lock(m_loader.SimFolder(), false);
    ImportPlan planned = PlanImport(Request());
    lock.ConfirmUndisturbed();
    m_plan = std::move(planned);
  } catch (const SoundSetChoiceNeeded&) {
    m_heading->setText(QString("%1 holds several profiles. Choose the one to import into %2.").arg(archive, label));
  } catch (const SoundSetRefused& refused) {
    m_heading->setText(QString("%1 cannot be imported:\n\n%2").arg(archive, QString::fromStdString(refused.Reason())));
  } catch (const Failure& failure) {
    m_heading->setText(QString("%1 cannot be imported:\n\n%2").arg(archive, failure.what()));
  }
  if (m_plan) {
    Show(*m_plan);
    return;
  }
  m_keep_own->setVisible(false);
  for (int c = 0; c < 3; ++c) m_list->resizeColumnToContents(c);
  m_import_button->setEnabled(false);
}

void ImportDialog::Show(const ImportPlan& plan) {
  const int mod = m_loader.Sel.ModIndex, car = m_loader.Sel.CarIndex;
  const QString label = QString::fromStdString(BuiltInCatalog().CarLabel.at(mod).at(car));
  const QString archive = QFileInfo(QString::fromStdString(m_archive)).fileName();
  const int current = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : 0;
  m_list->clear();
  for (const QStringList& row : ListRows(plan)) m_list->addTopLevelItem(new QTreeWidgetItem(row));
  // The archive's lacks stand out: the car would sound as neither set.
  for (int i = static_cast<int>(plan.files.size() + plan.ignored.size()); i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    for (int c = 0; c < 3; ++c) {
      QFont font = item->font(c);
      font.setBold(true);
      item->setFont(c, font);
      item->setForeground(c, QBrush(Qt::darkRed));
    }
  }
  QString source = QString::fromStdString(plan.profile_entry);
  if (plan.manifest)
    source += QString(", exported by %1 from %2 / %3")
                  .arg(QString::fromStdString(plan.manifest->tool), QString::fromStdString(plan.manifest->mod_label),
                       QString::fromStdString(plan.manifest->car_label));
  QString heading =
      plan.Changes()
          ? QString("Import %1 (%2) into %3? These files will be replaced or added; they are backed up first, so "
                    "Restore can undo the import.")
                .arg(archive, source, label)
          : QString("%1 (%2): the chassis folder of %3 already holds this sound set.").arg(archive, source, label);
  const bool keeps = plan.Changes() && !plan.kept.empty();
  if (keeps)
    heading += "\n\n" + QString::fromStdString(KeptRecordingsText(plan)) +
               " Import waits until you choose to keep them below.";
  m_heading->setText(heading);
  m_keep_own->setVisible(keeps);
  m_list->setCurrentItem(m_list->topLevelItem(std::min(current, m_list->topLevelItemCount() - 1)));
  for (int c = 0; c < 3; ++c) m_list->resizeColumnToContents(c);
  m_import_button->setEnabled(plan.Changes() && (!keeps || m_keep_own->isChecked()));
}

bool ImportDialog::ImportNow() {
  if (!m_plan || !m_plan->Changes()) return false;
  try {
    const InstallLock lock(m_loader.SimFolder());
    // Planned again under the lock: a file changed since the list was shown would
    // otherwise be replaced (backed up, but never shown), or one listed left alone.
    ImportPlan now = PlanImport(Request());
    if (ListRows(now) != ListRows(*m_plan)) {
      m_plan = std::move(now);
      Show(*m_plan);
      m_loader.HostRef().ShowMessage(
          "The chassis folder changed since the list was shown. The list now shows what the import will do; press "
          "Import again to import onto it as it is now.\n\n" +
              std::string(kNothingChanged),
          Icon::Error, kLoaderTitle);
      return false;
    }
    RunImportRequest(Request());
  } catch (const Failure& failure) {
    m_loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    Reload();
    return false;
  }
  accept();
  return true;
}

}  // namespace vornak
