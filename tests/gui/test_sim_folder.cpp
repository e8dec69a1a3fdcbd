#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>

#include <filesystem>

#include "app/desktop_folder.h"
#include "gui/sim_folder_dialog.h"
#include "gui/sim_folder_store.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Acts on the folder dialog once it is open, as a user would: picks `folder` and
// presses Choose, or presses Cancel when `folder` is empty.
void WhenDialogOpens(const std::string& folder) {
  QTimer::singleShot(0, [folder] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      if (folder.empty()) {
        dialog->reject();
      } else {
        dialog->setDirectory(QString::fromStdString(folder));
        dialog->selectFile("");  // the folder itself, as when the user opens it and presses Choose
        QMetaObject::invokeMethod(dialog, "accept");
      }
      return;
    }
    WhenDialogOpens(folder);  // not shown yet: look again on the next turn
  });
}

TEST(SimFolderDialog, RefusesAFolderWithoutTheLayoutThenTakesOneWithIt) {
  test::TempDir dir;
  const std::string sim = dir.Path() + "/Old Racer", other = dir.Path() + "/Documents";
  fs::create_directories(sim + "/Sound/Qelta");
  fs::create_directories(sim + "/mods/jex+");
  fs::create_directories(other);
  test::RecordingHost host;
  WhenDialogOpens(other);
  host.on_message = [&](const test::Message&) { WhenDialogOpens(sim); };  // the dialog comes back after the box
  const auto chosen = AskSimFolder(host, {sim});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, sim);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, kNotASimFolder);
}

TEST(SimFolderDialog, CancelGivesNothing) {
  test::RecordingHost host;
  WhenDialogOpens("");
  EXPECT_FALSE(AskSimFolder(host, {}).has_value());
  EXPECT_TRUE(host.messages.empty());
}

TEST(SimFolderStore, RemembersAcrossInstancesInTheUsersConfigurationFolder) {
  test::TempDir config;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.Path()));
  EXPECT_EQ(SimFolderStore().Remembered(), "");
  SimFolderStore().Remember("/games/Old Racer");
  EXPECT_EQ(SimFolderStore().Remembered(), "/games/Old Racer");
  EXPECT_TRUE(fs::exists(config.Path() + "/Vornak/Vornak.conf"));
}

// The window program started with no folder asks once, remembers the choice, and
// does not ask again; --choose-sim-folder asks again; --sim-folder replaces it.
TEST(DesktopSimFolder, AsksOnceThenRemembers) {
  test::TempDir config, dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.Path()));
  const std::string program = dir.Path() + "/bin", first = dir.Path() + "/first", second = dir.Path() + "/second";
  fs::create_directories(program);
  for (const auto& sim : {first, second}) {
    fs::create_directories(sim + "/SOUND/qelta");
    fs::create_directories(sim + "/Mods/JEX+");
  }
  test::RecordingHost host;
  WhenDialogOpens(first);
  EXPECT_EQ(DesktopSimFolder("", false, program, host), first);
  EXPECT_EQ(SimFolderStore().Remembered(), first);
  // No dialog now: a dialog would wait forever for a user who is not there.
  EXPECT_EQ(DesktopSimFolder("", false, program, host), first);
  WhenDialogOpens(second);
  EXPECT_EQ(DesktopSimFolder("", true, program, host), second);
  EXPECT_EQ(SimFolderStore().Remembered(), second);
  EXPECT_EQ(DesktopSimFolder(first, false, program, host), first);
  EXPECT_EQ(SimFolderStore().Remembered(), first);
  WhenDialogOpens("");
  fs::remove_all(first);  // the remembered installation is gone: ask; Cancel gives nothing
  EXPECT_EQ(DesktopSimFolder("", false, program, host), "");
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace vornak
