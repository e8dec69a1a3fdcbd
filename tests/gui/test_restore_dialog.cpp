#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <map>

#include "../loader/install_fixture.h"
#include "gui/loader_window.h"
#include "gui/restore_dialog.h"
#include "loader/install.h"
#include "recording_host.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

// The Loader window on the install fixture's folder, mod 0 and car 0 chosen.
struct RestoreWorld {
  test::SimFolder sim;
  test::RecordingHost host;
  Globals g;
  Loader loader{g, host};
  LoaderWindow window{loader, host};

  RestoreWorld() {
    g.ProgramFolder = sim.dir.Path();
    window.FormLoad();
    window.ShowCentred();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    window.findChild<QRadioButton*>("Option1_0")->click();
    EXPECT_EQ(loader.SelectedCar(), 0);
    EXPECT_TRUE(host.messages.empty());
  }
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> state;
    std::vector<std::string> paths = {sim.Profile(), sim.Options()};
    for (int i = 0; i < kSlotCount; ++i) paths.push_back(sim.Target(i));
    for (const auto& path : paths) state[path] = fs::exists(path) ? ReadAll(path) : "(absent)";
    return state;
  }
  // An install of a changed profile, as "Save Sounds" makes it, without ending the program.
  void InstallWithSlot0Low(int16_t low) {
    g.SoundParams[0][1] = low;
    const InstallBackup backup;
    RunInstallSteps(loader, false, &backup);
  }
  // Presses "Restore…"; `act` runs on the open dialog, answering its question `answer`.
  void PressRestore(bool answer, std::vector<QString>& asked, const std::function<void(RestoreDialog&)>& act) {
    window.OnRestoreDialog = [&, answer, act](RestoreDialog& dialog) {
      dialog.Confirm = [&asked, answer](const QString& text) {
        asked.push_back(text);
        return answer;
      };
      QTimer::singleShot(0, &dialog, [&dialog, act] {
        act(dialog);
        if (dialog.isVisible()) dialog.reject();
      });
    };
    window.findChild<QPushButton*>("CmdRestore")->click();
  }
};

// The dialog lists the car's backup with what differs today; confirmed, it restores
// the files, backs up today's first, and the Loader reads the restored profile again.
TEST(RestoreDialog, ListsTheCarsBackupsAndRestoresTheChosenOneAfterConfirmation) {
  RestoreWorld w;
  const auto original = w.State();
  const int16_t original_low = w.g.SoundParams[0][1];
  w.InstallWithSlot0Low(4321);
  ASSERT_NE(w.State(), original);

  // Declined: nothing changes and no backup is added.
  std::vector<QString> asked;
  w.PressRestore(false, asked, [](RestoreDialog& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>("BackupList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), kVariantSaveSounds);
    const QString differing = list->topLevelItem(0)->text(2);
    EXPECT_TRUE(differing.startsWith("9 of 9: snd0.wav, ")) << differing.toStdString();
    EXPECT_TRUE(differing.contains("qelta.ini")) << differing.toStdString();
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(2).contains("sound/snd0.wav"));
    dialog.findChild<QPushButton*>("RestoreSelected")->click();
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].contains("sound/snd6.wav")) << asked[0].toStdString();
  EXPECT_NE(w.State(), original);
  EXPECT_EQ(BackupStore(w.sim.dir.Path()).List(0, 0).size(), 1u);

  // Confirmed.
  w.PressRestore(true, asked, [](RestoreDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("RestoreSelected"), Qt::LeftButton);
  });
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(w.State(), original);
  EXPECT_EQ(w.g.SoundParams[0][1], original_low) << "the Loader did not read the restored profile";
  EXPECT_EQ(w.loader.SelectedCar(), 0);
  const auto backups = BackupStore(w.sim.dir.Path()).List(0, 0);
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0].variant, kVariantRestore);
  EXPECT_TRUE(w.host.messages.empty());
}

// A damaged backup: the restore is refused with a message naming the file, nothing changes.
TEST(RestoreDialog, ADamagedBackupIsRefusedWithAMessage) {
  RestoreWorld w;
  w.InstallWithSlot0Low(4321);
  const BackupInfo backup = BackupStore(w.sim.dir.Path()).List(0, 0).at(0);
  w.sim.dir.Write(std::string(kBackupFolderName) + "/objects/" + backup.files.at(0).sha256, "damaged");
  const auto before = w.State();
  std::vector<QString> asked;
  w.PressRestore(true, asked, [](RestoreDialog& dialog) {
    dialog.findChild<QPushButton*>("RestoreSelected")->click();
  });
  EXPECT_EQ(w.State(), before);
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].icon, Icon::Error);
  EXPECT_NE(w.host.messages[0].text.find("sound/snd0.wav"), std::string::npos) << w.host.messages[0].text;
}

// By keyboard: the list has the focus with the newest backup chosen; Down and Return ask
// to restore the older one, and Escape closes the dialog with nothing changed.
TEST(RestoreDialog, ArrowKeysChooseABackupReturnRestoresItEscapeCloses) {
  RestoreWorld w;
  w.InstallWithSlot0Low(4321);
  w.InstallWithSlot0Low(1234);
  const auto backups = BackupStore(w.sim.dir.Path()).List(0, 0);
  ASSERT_EQ(backups.size(), 2u);
  const auto before = w.State();
  std::vector<QString> asked;
  w.PressRestore(false, asked, [](RestoreDialog& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>("BackupList");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(dialog.focusWidget(), list) << (dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].contains(QString::fromStdString(backups[1].time))) << asked[0].toStdString();
  w.PressRestore(true, asked, [](RestoreDialog& dialog) {
    QTest::keyClick(dialog.findChild<QTreeWidget*>("BackupList"), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(w.State(), before);
}

// The fourth button sits beside the three; Enter without a focused command button
// still presses Save.
TEST(RestoreDialog, TheRestoreButtonLeavesEnterOnSave) {
  RestoreWorld w;
  auto* restore = w.window.findChild<QPushButton*>("CmdRestore");
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(restore->isEnabled());
  EXPECT_FALSE(restore->isDefault());
  EXPECT_TRUE(w.window.findChild<QPushButton*>("Save")->isDefault());
  int saves = 0;
  w.window.OnSave = [&] { ++saves; };
  w.window.findChild<QRadioButton*>("Option1_0")->setFocus();
  QTest::keyClick(&w.window, Qt::Key_Return);
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace vornak
