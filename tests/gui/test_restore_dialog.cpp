#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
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
#include "loader/loader_install.h"
#include "recording_host.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

// The Loader window on the install fixture's folder, mod 0 and car 0 chosen.
struct RestoreWorld {
  test::SimFolder sim;
  test::RecordingHost host;
  Loader loader{sim.dir.Path(), host};
  LoaderWindow window{loader, host};

  RestoreWorld() {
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
    loader.Chassis.SoundParams[0][1] = low;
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
  const int16_t original_low = w.loader.Chassis.SoundParams[0][1];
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
  EXPECT_EQ(w.loader.Chassis.SoundParams[0][1], original_low) << "the Loader did not read the restored profile";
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
  w.PressRestore(true, asked,
                 [](RestoreDialog& dialog) { dialog.findChild<QPushButton*>("RestoreSelected")->click(); });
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
    ASSERT_EQ(dialog.focusWidget(), list)
        << (dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "none");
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

// Runs `act` on the modal window as soon as it is the active window, from inside the
// event loop it runs; a modal that `act` leaves open is closed, so a failure cannot hang
// the test. (A dialog shares its parent's activation, so it reports itself active while
// the keys still go to the parent: only QApplication::activeWindow() tells.)
void WhenModalActive(std::function<void(QWidget& modal)> act) {
  QTimer::singleShot(0, [act] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    if (QTest::qWaitFor([&] { return !modal || QApplication::activeWindow() == modal; }) && modal)
      act(*modal);
    else
      ADD_FAILURE() << "the modal window closed or never became active";
    if (modal && modal->isVisible()) modal->close();
  });
}

std::string FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName().toStdString() : "none";
}

// Keyboard alone, from the Loader: Return on "Restore…" opens the dialog with the list
// focused and Restore drawn as the default; Return there asks, in a real message box
// whose focused button is drawn as the default, and the keys pressed in it decide
// whether the files come back.
TEST(RestoreDialog, ReturnInTheListAsksAndTheKeysInTheQuestionDecide) {
  struct Case {
    const char* name;
    std::vector<Qt::Key> keys;  // in the question, to its focused widget
    bool restored;
  };
  const Case cases[] = {
      {"Return on No, focused as it opens", {Qt::Key_Return}, false},
      {"Tab to Yes, Return", {Qt::Key_Tab, Qt::Key_Return}, true},
      {"Tab to Yes, Enter", {Qt::Key_Tab, Qt::Key_Enter}, true},
      {"Escape", {Qt::Key_Escape}, false},
      {"Tab to Yes, Escape", {Qt::Key_Tab, Qt::Key_Escape}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreWorld w;
    const auto original = w.State();
    w.InstallWithSlot0Low(4321);
    const auto installed = w.State();
    ASSERT_NE(installed, original);

    int asked = 0;
    WhenModalActive([&](QWidget& dialog) {
      ASSERT_EQ(dialog.objectName(), "RestoreDialog");
      auto* list = dialog.findChild<QTreeWidget*>("BackupList");
      ASSERT_EQ(QApplication::focusWidget(), list) << FocusName();
      EXPECT_TRUE(dialog.findChild<QPushButton*>("RestoreSelected")->isDefault());
      WhenModalActive([&](QWidget& box) {
        ++asked;
        auto* yes = box.findChild<QPushButton*>("ConfirmRestore");
        auto* no = box.findChild<QPushButton*>("KeepToday");
        ASSERT_TRUE(yes && no);
        ASSERT_EQ(QApplication::focusWidget(), no) << FocusName();
        EXPECT_TRUE(no->isDefault());
        EXPECT_FALSE(yes->isDefault());
        // The default look goes with the focus, there and back.
        QTest::keyClick(no, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), yes) << FocusName();
        EXPECT_TRUE(yes->isDefault());
        EXPECT_FALSE(no->isDefault());
        QTest::keyClick(yes, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), no) << FocusName();
        EXPECT_TRUE(no->isDefault());
        EXPECT_FALSE(yes->isDefault());
        for (Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(box.isVisible());
      });
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_EQ(dialog.isVisible(), !c.restored);
    });
    auto* restore = w.window.findChild<QPushButton*>("CmdRestore");
    restore->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.State(), c.restored ? original : installed);
    EXPECT_EQ(BackupStore(w.sim.dir.Path()).List(0, 0).size(), c.restored ? 2u : 1u);
    EXPECT_TRUE(w.host.messages.empty());
    // Back in the Loader (activated as a window manager would), its own rule still draws
    // the focused "Restore…" as the default.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    EXPECT_EQ(QApplication::focusWidget(), restore) << FocusName();
    EXPECT_TRUE(restore->isDefault());
    EXPECT_FALSE(w.window.findChild<QPushButton*>("Save")->isDefault());
  }
}

}  // namespace
}  // namespace vornak
