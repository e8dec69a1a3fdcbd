/*
 * Shows the backups of the car selected in the loader and puts the chosen one back. Reload asks
 * the backup store for them and builds one list row for each, together with the files that differ
 * from today's. The rows, m_backups and m_differing share one index, which is how RestoreSelected
 * gets from the current row to its backup. Both the button and a double click lead to
 * RestoreSelected, which asks through Confirm, restores under the install lock and closes the
 * dialog only on success. A failure is shown through the host and the list is read again.
 */
#include "gui/restore_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "gui/command_button.h"
#include "loader/restore.h"
#include "platform/failure.h"

namespace vornak {
namespace {

QString Joined(const std::vector<std::string>& files) {
  QStringList list;
  for (const auto& file : files) list << QString::fromStdString(file);
  return list.join(", ");
}

// "7 of 9: snd0.wav, snd1.wav, …": the list's column has room for names, not paths.
QString Summary(const std::vector<std::string>& files, size_t total) {
  QStringList names;
  // With no slash in the path, rfind gives npos and npos + 1 wraps to 0, so the whole name is
  // kept; "a/snd0.wav" gives "snd0.wav".
  for (const auto& file : files) names << QString::fromStdString(file.substr(file.rfind('/') + 1));
  return QString("%1 of %2: %3").arg(files.size()).arg(total).arg(names.join(", "));
}

}  // namespace

RestoreDialog::RestoreDialog(Loader& loader, QWidget* parent) : QDialog(parent), m_loader(loader) {
  setObjectName("RestoreDialog");
  setWindowTitle("Restore a Backup");
  m_heading = new QLabel;
  m_heading->setObjectName("RestoreHeading");
  m_heading->setWordWrap(true);
  m_list = new QTreeWidget;
  m_list->setObjectName("BackupList");
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({"Time", "Made by", "Files that differ from today's"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->header()->setStretchLastSection(true);
  m_list->setMinimumWidth(720);

  auto* buttons = new QDialogButtonBox;
  m_restore_button = new CommandButton("Restore");
  m_restore_button->setObjectName("RestoreSelected");
  // The role only places the button: the box's accepted signal is not connected, so a click does
  // not close the dialog by itself. RestoreSelected calls accept once the restore went through.
  buttons->addButton(m_restore_button, QDialogButtonBox::AcceptRole);
  QPushButton* close = new CommandButton("Close");
  close->setObjectName("CloseRestore");
  buttons->addButton(close, QDialogButtonBox::RejectRole);
  connect(m_restore_button, &QPushButton::clicked, this, &RestoreDialog::RestoreSelected);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this,
          [this] { m_restore_button->setEnabled(!m_list->selectedItems().isEmpty()); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { RestoreSelected(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);

  Confirm = [this](const QString& text) {
    // No has the focus and Return presses it; Tab moves both the ring and the default
    // look to Yes, and Escape is No.
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::NoButton, this);
    box.setObjectName("ConfirmRestoreBox");
    auto* yes = new CommandButton("&Yes");
    yes->setObjectName("ConfirmRestore");
    auto* no = new CommandButton("&No");
    no->setObjectName("KeepToday");
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  };
  // Needs the heading, list and button made above, since it fills all three.
  Reload();
  // The arrow keys choose a backup and Return restores it from the moment it opens.
  m_list->setFocus();
}

void RestoreDialog::Reload() {
  const int mod = m_loader.Sel.ModIndex, car = m_loader.Sel.CarIndex;
  const BackupStore store(m_loader.SimFolder());
  // Cleared together, because a row number indexes both.
  m_backups.clear();
  m_differing.clear();
  m_list->clear();
  try {
    // If this throws, m_backups stays empty: the loop below adds no rows, the button ends up
    // disabled and the heading keeps the failure's text.
    m_backups = store.List(mod, car);
  } catch (const Failure& failure) {
    m_heading->setText(QString::fromStdString(Sentence(std::string("The backups cannot be read: ") + failure.what())));
  }
  for (const auto& info : m_backups) {
    m_differing.push_back(store.FilesDifferingFromToday(info));
    const auto& files = m_differing.back();
    const bool same = files.empty();
    auto* item =
        new QTreeWidgetItem({QString::fromStdString(info.time), QString::fromStdString(info.variant),
                             same ? QString("none: today's files are these") : Summary(files, info.files.size())});
    item->setToolTip(2, same ? item->text(2) : Joined(files));
    m_list->addTopLevelItem(item);
  }
  const QString label = QString::fromStdString(BuiltInCatalog().CarLabel.at(mod).at(car));
  if (m_backups.empty()) {
    // A heading that already has text, such as the failure set above, is not overwritten.
    if (m_heading->text().isEmpty()) m_heading->setText(QString("There is no backup of %1 yet.").arg(label));
  } else {
    m_heading->setText(QString("Backups of %1, newest first. A restore backs up today's files first, so the next "
                               "restore can undo it.")
                           .arg(label));
    m_list->setCurrentItem(m_list->topLevelItem(0));
  }
  for (int c = 0; c < 2; ++c) m_list->resizeColumnToContents(c);
  m_restore_button->setEnabled(!m_backups.empty());
}

void RestoreDialog::RestoreSelected() {
  // With no current item the index is -1, which the next line turns away along with any row beyond
  // the backups.
  const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
  if (row < 0 || row >= static_cast<int>(m_backups.size())) return;
  // Both references point into vectors that Reload clears, so neither may be used after the Reload
  // in the failure branch.
  const BackupInfo& info = m_backups[row];
  const auto& differing = m_differing[row];
  const QString question =
      differing.empty()
          ? QString("Today's files are the ones of the backup of %1 (%2). Restore it anyway?")
                .arg(QString::fromStdString(info.time), QString::fromStdString(info.variant))
          : QString("Restore the backup of %1 (%2)?\n\nThese files will be replaced or removed: %3\n\nToday's files "
                    "are backed up first.")
                .arg(QString::fromStdString(info.time), QString::fromStdString(info.variant), Joined(differing));
  // An unset Confirm counts as No.
  if (!Confirm || !Confirm(question)) return;
  try {
    // Lives only inside the try block, so it is released before a failure's message box waits for
    // the user and before OnRestored runs.
    const InstallLock lock(m_loader.SimFolder());
    RestoreBackup(m_loader.SimFolder(), info);
  } catch (const Failure& failure) {
    m_loader.HostRef().ShowMessage(failure.what(), Icon::Error, kLoaderTitle);
    // Compares the backups afresh with the files as the failed attempt left them, and the dialog
    // stays open for another choice.
    Reload();
    return;
  }
  if (OnRestored) OnRestored();
  accept();
}

}  // namespace vornak
