#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "loader/loader_window.h"
#include "loader/profile.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

std::string SevenSlots() {
  std::string text;
  for (int s = 0; s < 7; ++s) text += "2,1000,9000,50,\"a.wav\"\r\n";
  return text;
}
const std::string kProfile = SevenSlots();

struct LoaderWorld {
  test::TempDir dir;
  test::RecordingHost host;
  Globals g;
  std::vector<std::string> trace;
  Loader loader{g, host};
  Main window{loader, host};

  explicit LoaderWorld(bool with_files = true) {
    g.ProgramFolder = dir.Path();
    FillCatalog(g);
    if (with_files) {
      for (const char* mod : {"Ostara67", "Ostara65"}) {
        for (const char* car : {"Arlet", "Bramlet", "Cendro", "Dovane", "Eskel", "Fornax", "Gallow"})
          dir.Write(std::string("sound/QELTA/") + mod + "/" + car + "/qelta.ini", kProfile);
        dir.Write(std::string("Mods/JEX+/") + mod + "/options/Q3M Engine Sound v1.00.xml", "<x/>\r\n");
      }
    }
    loader.Trace = &trace;
    window.FormLoad();
    window.ShowCentred();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  template <typename W>
  W* Find(const char* name) {
    return window.findChild<W*>(name);
  }
};

TEST(LoaderWindow, StartsOnModZeroWithItsCarsAndCommandButtons) {
  LoaderWorld w;
  EXPECT_EQ(w.window.windowTitle(), "Vornak Loader Tool v1.0.0");
  auto* combo = w.Find<QComboBox>("Combo1");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 8);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(std::count(w.trace.begin(), w.trace.end(), "refresh"), 2);
  EXPECT_EQ(w.trace.size(), 8u);  // three profile and three options reads, two refreshes
  for (int i = 0; i < kMaxCars; ++i) {
    auto* car = w.Find<QRadioButton>(("Option1_" + std::to_string(i)).c_str());
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->isVisible(), i < 7) << i;
    if (i < 7) {
      EXPECT_EQ(car->text().toStdString(), w.g.Catalog.CarLabel[0][i]);
    }
  }
  EXPECT_TRUE(w.Find<QRadioButton>("Option1_0")->isChecked());
  for (const char* name : {"DeleteSave", "Save", "Edit"}) EXPECT_TRUE(w.Find<QPushButton>(name)->isEnabled()) << name;
  EXPECT_EQ(w.Find<QPushButton>("Save")->text(), "Save Sounds");
  EXPECT_EQ(w.Find<QPushButton>("DeleteSave")->text(), "Save Sounds and Delete Mod Exe");
  EXPECT_EQ(w.Find<QPushButton>("Edit")->text(), "Editor");
}

TEST(LoaderWindow, UserChoicesRunTheHandlingOnce) {
  LoaderWorld w;
  w.trace.clear();
  w.Find<QComboBox>("Combo1")->setCurrentIndex(1);
  // mod 1 at the old car number 0: one profile read, one options read, one refresh
  EXPECT_EQ(w.trace.size(), 3u);
  w.trace.clear();
  QTest::mouseClick(w.Find<QRadioButton>("Option1_4"), Qt::LeftButton);
  EXPECT_EQ(w.g.Sel.CarIndex, 4);
  EXPECT_EQ(w.trace.size(), 2u);
  w.trace.clear();
  w.Find<QComboBox>("Combo1")->setCurrentIndex(0);
  EXPECT_EQ(w.trace.size(), 5u);  // car 4 of mod 0, options, refresh, then car 0 and options
  EXPECT_TRUE(w.Find<QRadioButton>("Option1_0")->isChecked());
}

TEST(LoaderWindow, EnterPressesSaveUnlessAnotherCommandButtonHasFocus) {
  LoaderWorld w;
  int saves = 0, edits = 0;
  w.window.OnSave = [&] { ++saves; };
  w.window.OnEdit = [&] { ++edits; };
  w.window.activateWindow();
  w.Find<QComboBox>("Combo1")->setFocus();
  QTest::keyClick(&w.window, Qt::Key_Return);
  EXPECT_EQ(saves, 1);
  w.Find<QPushButton>("Edit")->setFocus();
  QTest::keyClick(w.Find<QPushButton>("Edit"), Qt::Key_Return);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(saves, 1);
}

TEST(LoaderWindow, WithoutFilesTheCommandButtonsAreDisabled) {
  LoaderWorld w(false);
  for (const char* name : {"DeleteSave", "Save", "Edit"}) EXPECT_FALSE(w.Find<QPushButton>(name)->isEnabled()) << name;
  int saves = 0;
  w.window.OnSave = [&] { ++saves; };
  QTest::keyClick(&w.window, Qt::Key_Return);
  EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace vornak
