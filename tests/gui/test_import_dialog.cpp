// The Loader's Export… and Import… on a demo folder, driven with the keyboard: the
// import lists its changes before anything is written, Return imports, Escape cancels,
// and the install is offered after an import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../app/tree.h"
#include "app/program.h"
#include "archive_maker.h"
#include "backends/sdl_controllers.h"
#include "backends/sound_archive.h"
#include "dialog_answer.h"
#include "gui/import_dialog.h"
#include "gui/loader_window.h"
#include "loader/backup_store.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "test_system.h"

namespace vornak {
namespace {

struct ShareWorld {
  test::TempDir dir;
  std::string sim = dir.Path() + "/sim";
  test::RecordingHost host;
  SdlControllers controllers;
  // The program's objects as the program builds them: the import runs as it wires it.
  std::optional<Program> program;
  Loader* loader = nullptr;
  LoaderWindow* window = nullptr;
  std::vector<QString> offered;  // the install offers asked
  bool answer_install = false;
  int installs = 0;

  ShareWorld() {
    EXPECT_EQ(test::RunQuietly({VORNAK_MAKE_DEMO, sim}), 0);
    // Nothing plays while the Loader is only looked at: the bank needs no device.
    program.emplace(host, AudioDeviceFactory{}, controllers, sim);
    loader = &program->loader;
    window = &program->main_window;
    program->Start();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&*window));
    window->ConfirmInstall = [this](const QString& text) {
      offered.push_back(text);
      return answer_install;
    };
    window->OnSave = [this] { ++installs; };
  }
  void Choose(int car) { window->findChild<QRadioButton*>(QString("Option1_%1").arg(car))->click(); }
  // Presses `button` with the keyboard, the file dialog answering `path`; `act` runs on
  // the open import dialog.
  void Press(const char* button, const std::string& path, const std::function<void(ImportDialog&)>& act = {}) {
    window->ChooseArchive = [path](bool) { return QString::fromStdString(path); };
    window->OnImportDialog = [act](ImportDialog& dialog) {
      QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        if (act) act(dialog);
        if (dialog.isVisible()) dialog.reject();
      });
    };
    auto* target = window->findChild<QPushButton*>(button);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
  }
  std::string Export(int car) {
    const std::string zip = dir.Path() + "/car" + std::to_string(car) + ".zip";
    Choose(car);
    Press("CmdExport", zip);
    return zip;
  }
};

// A key pressed where the dialog's focus is, as a user presses it.
void Key(ImportDialog& dialog, Qt::Key key) {
  QWidget* focus = dialog.focusWidget();
  QTest::keyClick(focus ? focus : &dialog, key);
}

std::vector<std::string> Rows(ImportDialog& dialog) {
  std::vector<std::string> rows;
  auto* list = dialog.findChild<QTreeWidget*>("ImportChanges");
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows.push_back(list->topLevelItem(i)->text(0).toStdString() + " " + list->topLevelItem(i)->text(1).toStdString());
  return rows;
}

// One car exported and imported onto another with Return: the list names each file with
// its change first; the files are the exported ones, the Loader holds the imported
// profile, the import's backup is listed, and the install is offered.
TEST(LoaderShare, ExportThenImportWithTheKeyboardListsTheChangesFirst) {
  ShareWorld w;
  const std::string zip = w.Export(0);
  ASSERT_TRUE(FileExists(zip)) << (w.host.messages.empty() ? "" : w.host.messages.back().text);
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].icon, Icon::Information);

  w.Choose(1);
  std::vector<std::string> rows;
  std::map<std::string, std::string> during;
  const auto before = test::WholeTree(w.sim);
  w.Press("CmdImport", zip, [&](ImportDialog& dialog) {
    rows = Rows(dialog);
    during = test::WholeTree(w.sim);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(test::TreeDifferences(during, before), "") << "written before the list was confirmed";
  ASSERT_EQ(rows.size(), 8u);
  for (const auto& row : rows) EXPECT_TRUE(row.starts_with("replaced ")) << row;
  EXPECT_EQ(ReadFileBytes(ProfilePath(w.sim, 0, 1)), ReadFileBytes(ProfilePath(w.sim, 0, 0)));
  EXPECT_EQ(w.loader->Chassis, ParseProfile(ReadFileBytes(ProfilePath(w.sim, 0, 0))));
  for (const auto& name : w.loader->Chassis.SoundFileNames)
    EXPECT_EQ(ReadFileBytes(ChassisSoundDir(w.sim, 0, 1) + name), ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name));
  EXPECT_EQ(BackupStore(w.sim).Latest(0, 1).variant, kVariantImport);
  ASSERT_EQ(w.offered.size(), 1u);
  EXPECT_EQ(w.installs, 0);

  // The same archive again changes nothing: Import is disabled and Return does nothing.
  w.answer_install = true;
  bool enabled = true;
  w.Press("CmdImport", zip, [&](ImportDialog& dialog) {
    enabled = dialog.findChild<QPushButton*>("ImportConfirm")->isEnabled();
    rows = Rows(dialog);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_FALSE(enabled);
  for (const auto& row : rows) EXPECT_TRUE(row.starts_with("unchanged ")) << row;
  EXPECT_EQ(w.offered.size(), 1u);
}

// Escape cancels with nothing written; a refused archive names its entry in the dialog and
// offers no Import; of several profiles none is taken until the user picks one with the
// arrow keys; confirmed, the install offered and accepted runs Save.
TEST(LoaderShare, EscapeCancelsARefusalIsShownAndAProfileIsChosenWithTheArrows) {
  ShareWorld w;
  const std::string zip = w.Export(0);
  w.Choose(2);
  const auto before = test::WholeTree(w.sim);
  w.Press("CmdImport", zip, [&](ImportDialog& dialog) { Key(dialog, Qt::Key_Escape); });
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(w.sim), before), "");

  const std::string profile = ReadFileBytes(ProfilePath(w.sim, 0, 0));
  const std::string hostile = w.dir.Path() + "/hostile.zip";
  WriteFileAtomically(hostile, test::MakeArchive({{"qelta.ini", profile}, {"../../escape.wav", "x"}}));
  QString heading;
  bool enabled = true;
  w.Press("CmdImport", hostile, [&](ImportDialog& dialog) {
    heading = dialog.findChild<QLabel*>("ImportHeading")->text();
    enabled = dialog.findChild<QPushButton*>("ImportConfirm")->isEnabled();
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_TRUE(heading.contains("../../escape.wav")) << heading.toStdString();
  EXPECT_FALSE(enabled);
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(w.sim), before), "");

  // Two profiles: the second one's recordings are the first car's under other names.
  std::vector<test::MadeEntry> entries;
  ChassisSetting renamed = ParseProfile(profile);
  for (auto& name : renamed.SoundFileNames) {
    entries.push_back({"a/" + name, ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name)});
    entries.push_back({"b/b_" + name, entries.back().bytes});
    name = "b_" + name;
  }
  entries.push_back({"a/qelta.ini", profile});
  entries.push_back({"b/QELTA.INI", FormatProfile(renamed)});
  const std::string two = w.dir.Path() + "/two.zip";
  WriteFileAtomically(two, test::MakeArchive(entries));
  size_t rows_before_choice = 99;
  w.answer_install = true;
  w.Press("CmdImport", two, [&](ImportDialog& dialog) {
    auto* profiles = dialog.findChild<QComboBox*>("ImportProfile");
    rows_before_choice = Rows(dialog).size();
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ImportConfirm")->isEnabled());
    EXPECT_TRUE(profiles->hasFocus());
    QTest::keyClick(profiles, Qt::Key_Down);
    QTest::keyClick(profiles, Qt::Key_Down);
    EXPECT_EQ(profiles->currentText(), "b/QELTA.INI");
    EXPECT_EQ(Rows(dialog).size(), 8u);
    Key(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(rows_before_choice, 0u);
  EXPECT_EQ(w.loader->Chassis, renamed);
  EXPECT_EQ(w.offered.size(), 1u);
  EXPECT_EQ(w.installs, 1);
}


// An archive as Info-ZIP on Linux packs it (a recording named in UTF-8 that the zip does
// not mark as such), with what macOS leaves beside: the Loader reads the names as the
// command line does, lists the leftovers as ignored, and imports the recording under the
// profile's name.
TEST(LoaderShare, ANonAsciiArchiveWithMacLeftoversImportsAndListsThemIgnored) {
  ShareWorld w;
  std::string profile = ReadFileBytes(ProfilePath(w.sim, 0, 0));
  const ChassisSetting setting = ParseProfile(profile);
  const std::string first = setting.SoundFileNames[0], french = "Fr\xC3\xA9quence.wav";
  for (size_t at; (at = profile.find("\"" + first + "\"")) != std::string::npos;)
    profile.replace(at, first.size() + 2, "\"" + french + "\"");
  const std::string src = w.dir.Path() + "/src";
  std::filesystem::create_directories(src + "/__MACOSX");
  for (const auto& name : setting.SoundFileNames)
    WriteFileAtomically(src + "/" + (name == first ? french : name), ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name));
  WriteFileAtomically(src + "/qelta.ini", profile);
  WriteFileAtomically(src + "/.DS_Store", "Bud1");
  WriteFileAtomically(src + "/__MACOSX/._qelta.ini", "Mac OS X");
  const std::string zip = w.dir.Path() + "/mac.zip";
  ASSERT_EQ(std::system(("cd '" + src + "' && LC_ALL=C.UTF-8 zip -qr '" + zip + "' .").c_str()), 0) << "zip";

  w.Choose(1);
  std::vector<std::string> rows;
  w.Press("CmdImport", zip, [&](ImportDialog& dialog) {
    rows = Rows(dialog);
    Key(dialog, Qt::Key_Return);
  });
  const auto ignored = std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("ignored "); });
  EXPECT_EQ(ignored, 2) << ::testing::PrintToString(rows);
  EXPECT_EQ(ReadFileBytes(ChassisSoundDir(w.sim, 0, 1) + french), ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + first));
  EXPECT_EQ(ReadFileBytes(ProfilePath(w.sim, 0, 1)), profile);
}

// Return in the Export… and Import… file dialogs while their name completer is open, with
// the keyboard alone: the dialog takes the name and closes, and the Loader goes on (its
// default button followed the focus into the dialog while the dialog was destroyed).
TEST(LoaderShare, ReturnWhileTheFileDialogsCompleterIsOpenTakesTheName) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "Export…" : "Import…");
    ShareWorld w;
    const auto file_dialog = w.window->ChooseArchive;  // the real one, before Export() replaces it
    const std::string zip = w.Export(0);
    ASSERT_TRUE(FileExists(zip));
    w.window->ChooseArchive = file_dialog;
    bool import_shown = false;
    w.window->OnImportDialog = [&](ImportDialog& dialog) {
      import_shown = true;
      QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    };
    w.host.messages.clear();
    int step = 0;
    test::DialogAnswer<QFileDialog> answer("the file dialog", [&](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      if (QWidget* popup = QApplication::activePopupWidget(); popup && step == 1) {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        step = 2;
      } else if (QApplication::activeWindow() != &dialog) {
        return;  // keys go where the focus is
      } else if (step == 0) {
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(w.dir.Path() + "/car"));
        step = 1;
      } else if (step == 2) {
        QTest::keyClick(name, Qt::Key_Return);
      }
    });
    // Export: the completed name is the archive written before, so the dialog asks first.
    std::optional<test::DialogAnswer<QMessageBox>> replace;
    if (save)
      replace.emplace("the question whether to replace the archive", [](QMessageBox& box) {
        if (auto* yes = box.button(QMessageBox::Yes)) yes->click();
      });
    auto* button = w.window->findChild<QPushButton*>(save ? "CmdExport" : "CmdImport");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_GE(step, 2) << "the completer never opened";
    if (save) {
      ASSERT_EQ(w.host.messages.size(), 1u);
      EXPECT_EQ(w.host.messages[0].icon, Icon::Information) << w.host.messages[0].text;
    } else {
      EXPECT_TRUE(import_shown);
    }
    EXPECT_TRUE(w.window->isVisible());
  }
}

// The import dialog for `zip` onto the Loader's car, shown beside the Loader.
std::unique_ptr<ImportDialog> OpenImport(ShareWorld& w, const std::string& zip) {
  uint64_t bytes = 0;
  auto dialog = std::make_unique<ImportDialog>(*w.loader, ReadSoundArchiveFile(zip, &bytes), bytes, zip, &*w.window);
  dialog->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  return dialog;
}

// The recordings of mod 0's car `other` under the names car `car`'s profile gives them,
// each in `folder`, as the archive's entries.
std::vector<test::MadeEntry> OthersRecordings(const std::string& sim, int car, int other, const std::string& folder) {
  const ChassisSetting mine = ParseProfile(ReadFileBytes(ProfilePath(sim, 0, car)));
  const ChassisSetting theirs = ParseProfile(ReadFileBytes(ProfilePath(sim, 0, other)));
  std::vector<test::MadeEntry> entries;
  for (int slot = 0; slot < kSlotCount; ++slot)
    entries.push_back({folder + mine.SoundFileNames[slot],
                       ReadFileBytes(ChassisSoundDir(sim, 0, other) + theirs.SoundFileNames[slot])});
  return entries;
}

// A file listed "unchanged" that another program changes before Import is pressed: the
// import plans again under the lock, shows the new list (the file now "replaced") and
// a message, and changes nothing; pressed again, it imports what the list shows.
TEST(LoaderShare, AFileChangedBetweenTheListAndTheClickIsShownNotReplaced) {
  ShareWorld w;
  const std::string profile = ReadFileBytes(ProfilePath(w.sim, 0, 0));
  const ChassisSetting setting = ParseProfile(profile);
  std::vector<test::MadeEntry> entries{{"qelta.ini", profile}};
  for (const auto& name : setting.SoundFileNames)
    entries.push_back({name, ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name)});
  // One recording is another car's: the list replaces it and leaves the rest.
  const std::string other = OthersRecordings(w.sim, 0, 1, "")[0].bytes;
  entries[1].bytes = other;
  const std::string zip = w.dir.Path() + "/one.zip";
  WriteFileAtomically(zip, test::MakeArchive(entries));
  const std::string changed = ChassisSoundDir(w.sim, 0, 0) + setting.SoundFileNames[1];

  auto dialog = OpenImport(w, zip);
  const std::vector<std::string> shown = Rows(*dialog);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_TRUE(shown[0].starts_with("replaced ")) << shown[0];
  EXPECT_TRUE(shown[1].starts_with("unchanged ")) << shown[1];
  // Another program writes the second recording meanwhile.
  WriteFileAtomically(changed, other);
  const auto before = test::WholeTree(w.sim);
  auto* import = dialog->findChild<QPushButton*>("ImportConfirm");
  ASSERT_TRUE(import->isEnabled());
  QTest::mouseClick(import, Qt::LeftButton);
  EXPECT_EQ(test::TreeDifferences(test::WholeTree(w.sim), before), "") << "written without being shown";
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_NE(w.host.messages[0].text.find("changed since the list was shown"), std::string::npos)
      << w.host.messages[0].text;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), 0);
  const std::vector<std::string> again = Rows(*dialog);
  ASSERT_EQ(again.size(), 8u);
  EXPECT_TRUE(again[1].starts_with("replaced ")) << again[1];
  EXPECT_EQ(again[0], shown[0]);

  // What it shows now is what it does.
  QTest::mouseClick(import, Qt::LeftButton);
  EXPECT_EQ(w.host.messages.size(), 1u) << w.host.messages.back().text;
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  for (size_t i = 1; i < entries.size(); ++i)
    EXPECT_EQ(ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + entries[i].name), entries[i].bytes) << entries[i].name;
}

// The profile alone: each recording the archive lacks is a row of its own that stands
// out, the heading says what keeping them means, and Import waits for the choice to
// keep them (Return does nothing until then). Recordings one folder below the profile
// are taken, each row saying so, with no choice to make.
TEST(LoaderShare, RecordingsTheArchiveLacksAreShownAndKeptOnlyWhenChosen) {
  ShareWorld w;
  ChassisSetting louder = ParseProfile(ReadFileBytes(ProfilePath(w.sim, 0, 0)));
  for (auto& slot : louder.SoundParams) slot[kVolume] = static_cast<int16_t>(slot[kVolume] == 100 ? 99 : 100);
  const std::string profile = FormatProfile(louder);
  const std::string zip = w.dir.Path() + "/profile.zip";
  WriteFileAtomically(zip, test::MakeArchive({{"Arlet/qelta.ini", profile}}));
  const auto before = test::WholeTree(w.sim);
  std::map<std::string, std::string> own;
  for (const auto& name : louder.SoundFileNames) own[name] = ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name);
  {
    auto dialog = OpenImport(w, zip);
    const std::vector<std::string> rows = Rows(*dialog);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(rows[0].starts_with("replaced ")) << rows[0];
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].starts_with("KEPT: not in the archive")) << rows[i];
    auto* list = dialog->findChild<QTreeWidget*>("ImportChanges");
    EXPECT_TRUE(list->topLevelItem(1)->font(0).bold());
    EXPECT_FALSE(list->topLevelItem(0)->font(0).bold());
    const QString heading = dialog->findChild<QLabel*>("ImportHeading")->text();
    EXPECT_TRUE(heading.contains("lacks 7 recordings")) << heading.toStdString();
    auto* keep = dialog->findChild<QCheckBox*>("ImportKeepOwn");
    auto* import = dialog->findChild<QPushButton*>("ImportConfirm");
    EXPECT_TRUE(keep->isVisible());
    EXPECT_FALSE(keep->isChecked());
    EXPECT_FALSE(import->isEnabled());
    Key(*dialog, Qt::Key_Return);
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(w.sim), before), "");
    keep->click();
    ASSERT_TRUE(import->isEnabled());
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << (w.host.messages.empty() ? "" : w.host.messages.back().text);
  }
  EXPECT_EQ(ReadFileBytes(ProfilePath(w.sim, 0, 0)), profile);
  for (const auto& [name, bytes] : own)
    EXPECT_EQ(ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + name), bytes) << "the car's own " << name;

  // Below the profile: taken, said so, nothing to choose.
  const std::vector<test::MadeEntry> recordings = OthersRecordings(w.sim, 0, 1, "Arlet/sounds/");
  std::vector<test::MadeEntry> below{{"Arlet/qelta.ini", profile}};
  below.insert(below.end(), recordings.begin(), recordings.end());
  WriteFileAtomically(zip, test::MakeArchive(below));
  auto dialog = OpenImport(w, zip);
  auto* list = dialog->findChild<QTreeWidget*>("ImportChanges");
  ASSERT_EQ(list->topLevelItemCount(), 8);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(list->topLevelItem(i)->text(0), "replaced");
    EXPECT_TRUE(list->topLevelItem(i)->text(2).endsWith("(below the profile's folder)"))
        << list->topLevelItem(i)->text(2).toStdString();
  }
  EXPECT_FALSE(dialog->findChild<QCheckBox*>("ImportKeepOwn")->isVisible());
  QTest::mouseClick(dialog->findChild<QPushButton*>("ImportConfirm"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  for (const auto& entry : recordings)
    EXPECT_EQ(ReadFileBytes(ChassisSoundDir(w.sim, 0, 0) + entry.name.substr(entry.name.rfind('/') + 1)), entry.bytes);
}

}  // namespace
}  // namespace vornak
