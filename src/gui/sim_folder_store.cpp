#include "gui/sim_folder_store.h"

#include <QSettings>

namespace vornak {
namespace {

constexpr const char* kKey = "simulator/folder";

QSettings Store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vornak", "Vornak"); }

}  // namespace

std::string SimFolderStore::Remembered() const {
  // Bytes as stored: a folder name is whatever the file system holds.
  return Store().value(kKey).toByteArray().toStdString();
}

void SimFolderStore::Remember(const std::string& folder) {
  QSettings store = Store();
  store.setValue(kKey, QByteArray::fromStdString(folder));
  store.sync();
}

}  // namespace vornak
