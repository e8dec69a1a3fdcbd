#include "gui/sim_folder_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QUrl>

#include "loader/sim_folder.h"

namespace vornak {

std::optional<std::string> AskSimFolder(Host& host, const std::vector<std::string>& proposals) {
  QFileDialog dialog(nullptr, kSimFolderCaption);
  dialog.setObjectName("SimFolderDialog");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog: the side bar of proposals, the same on every desktop, and testable.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  QList<QUrl> side_bar{QUrl::fromLocalFile(QDir::homePath())};
  for (const auto& folder : proposals) side_bar.append(QUrl::fromLocalFile(QString::fromStdString(folder)));
  dialog.setSidebarUrls(side_bar);
  dialog.setDirectory(proposals.empty() ? QDir::homePath() : QString::fromStdString(proposals.front()));
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const std::string chosen = dialog.selectedFiles().front().toStdString();
    if (HoldsSimulatorLayout(chosen)) return chosen;
    host.ShowMessage(kNotASimFolder, Icon::Warning, kSimFolderCaption);
  }
}

}  // namespace vornak
