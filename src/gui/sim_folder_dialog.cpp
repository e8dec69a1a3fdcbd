#include "gui/sim_folder_dialog.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/command_button.h"
#include "loader/sim_folder.h"

namespace vornak {
namespace {

// The path's bytes travel with the row: a name that is not UTF-8 shows with a stand-in
// character but is chosen as it is on disk.
constexpr int kPathRole = Qt::UserRole;

// Qt's folder dialog until it gives a folder with the layout, or nullopt when the user
// goes back.
std::optional<std::string> Browse(Host& host, QWidget* parent, const std::vector<std::string>& proposals) {
  QFileDialog dialog(parent, kSimFolderCaption);
  dialog.setObjectName("SimFolderBrowser");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog: the same on every desktop, and testable.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setDirectory(proposals.empty() ? QDir::homePath() : QFile::decodeName(proposals.front().c_str()));
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const std::string chosen = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    if (HoldsSimulatorLayout(chosen)) return chosen;
    host.ShowMessage(kNotASimFolder, Icon::Warning, kSimFolderCaption);
  }
}

// Rows no wider than the list's view, so that the view cuts a long path by its elide mode
// instead of clipping it at the view's edge.
class ViewWideRows : public QStyledItemDelegate {
 public:
  explicit ViewWideRows(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::min(size.width(), m_list->viewport()->width()));
    return size;
  }

 private:
  QListWidget* m_list;
};

}  // namespace

std::optional<std::string> AskSimFolder(Host& host, const SimFolderSearch& search, const std::string& note) {
  const std::vector<std::string>& proposals = search.found;
  QDialog dialog;
  dialog.setObjectName("SimFolderDialog");
  dialog.setWindowTitle(kSimFolderCaption);
  // Room for the texts on few lines and for a list as wide as the dialog, which the list
  // fills (a list wider than the dialog would be cut at its right edge).
  dialog.setMinimumWidth(600);
  auto* layout = new QVBoxLayout(&dialog);
  if (!note.empty()) {
    auto* why = new QLabel(QFile::decodeName(note.c_str()));
    why->setObjectName("SimFolderNote");
    why->setWordWrap(true);
    layout->addWidget(why);
  }
  const bool stopped = !search.stopped_at.empty();
  if (stopped) {
    auto* stop = new QLabel(QFile::decodeName(SearchStoppedText(search).c_str()));
    stop->setObjectName("SimFolderStopped");
    stop->setWordWrap(true);
    layout->addWidget(stop);
  }
  auto* intro = new QLabel(!proposals.empty() ? kFoundInstallations
                           : stopped          ? kNoInstallationFoundBeforeTheStop
                                              : kNoInstallationFound);
  intro->setObjectName("SimFolderIntro");
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* list = new QListWidget;
  list->setObjectName("SimFolderList");
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A row is as wide as the list and cut in the middle: the prefix tells installations
  // apart at the start, the simulator's folder at the end.
  list->setTextElideMode(Qt::ElideMiddle);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setItemDelegate(new ViewWideRows(list));
  list->setResizeMode(QListView::Adjust);  // rows follow the list's width
  for (const auto& folder : proposals) {
    auto* row = new QListWidgetItem(QFile::decodeName(folder.c_str()), list);
    row->setData(kPathRole, QByteArray::fromStdString(folder));
    row->setToolTip(row->text());
  }
  list->setVisible(!proposals.empty());
  layout->addWidget(list, 1);

  auto* buttons = new QDialogButtonBox;
  auto* choose = new CommandButton("&Choose");
  choose->setObjectName("SimFolderChoose");
  auto* browse = new CommandButton("&Browse…");
  browse->setObjectName("SimFolderBrowse");
  auto* cancel = new CommandButton("Cancel");
  cancel->setObjectName("SimFolderCancel");
  buttons->addButton(choose, QDialogButtonBox::AcceptRole);
  buttons->addButton(browse, QDialogButtonBox::ActionRole);
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  std::optional<std::string> browsed;
  QObject::connect(list, &QListWidget::currentItemChanged, &dialog,
                   [choose](QListWidgetItem* current) { choose->setEnabled(current != nullptr); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(choose, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    browsed = Browse(host, &dialog, proposals);
    if (browsed) dialog.accept();
  });

  // Return in the list chooses its row; with nothing found it opens the folder dialog.
  choose->setEnabled(false);
  if (proposals.empty()) {
    browse->setDefault(true);
    browse->setFocus();
  } else {
    list->setCurrentRow(0);
    choose->setDefault(true);
    list->setFocus();
  }
  for (;;) {
    browsed.reset();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (browsed) return browsed;
    const QListWidgetItem* row = list->currentItem();
    if (!row) continue;
    const std::string chosen = row->data(kPathRole).toByteArray().toStdString();
    // Found a moment ago, but the user may have moved it since.
    if (HoldsSimulatorLayout(chosen)) return chosen;
    host.ShowMessage(kNotASimFolder, Icon::Warning, kSimFolderCaption);
  }
}

}  // namespace vornak
