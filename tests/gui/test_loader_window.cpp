#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/loader_window.h"
#include "loader/profile.h"
#include "platform/file_system.h"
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

// The program's objects as the program builds them, on a recording host and the
// loopback device; tests that press the command buttons replace what they do.
struct LoaderWorld {
  test::TempDir dir;
  test::RecordingHost host;
  SdlControllers controllers;
  std::vector<std::string> trace;
  Program program{host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open()); }, controllers,
                  dir.Path()};
  std::string g = dir.Path();  // the simulator folder
  Loader& loader = program.loader;
  LoaderWindow& window = program.main_window;

  explicit LoaderWorld(bool with_files = true) {
    if (with_files) {
      for (const char* mod : {"Ostara67", "Ostara65"}) {
        for (const char* car : {"Arlet", "Bramlet", "Cendro", "Dovane", "Eskel", "Fornax", "Gallow"})
          dir.Write(std::string("sound/QELTA/") + mod + "/" + car + "/qelta.ini", kProfile);
        dir.Write(std::string("Mods/JEX+/") + mod + "/options/Q3M Engine Sound v1.00.xml", "<x/>\r\n");
      }
    }
    loader.Trace = &trace;
    program.Start();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  template <typename W>
  W* Find(const char* name) {
    return window.findChild<W*>(name);
  }
};

// A click on the button's round mark: the row is wider than its caption.
void ClickCar(QRadioButton* car) { QTest::mouseClick(car, Qt::LeftButton, {}, QPoint(8, car->height() / 2)); }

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
      EXPECT_EQ(car->text().toStdString(), BuiltInCatalog().CarLabel[0][i]);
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
  EXPECT_EQ(w.loader.Sel.CarIndex, 4);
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

// The button drawn as the default is the one Enter presses: the focused command button,
// else Save. Coming back from the Editor puts the focus on Editor again, and its ring
// shows, although a mouse click put it there.
TEST(LoaderWindow, TheDefaultLookAndTheFocusRingFollowTheButtonEnterPresses) {
  LoaderWorld w;
  auto* save = w.Find<QPushButton>("Save");
  auto* edit = w.Find<QPushButton>("Edit");
  auto* delete_save = w.Find<QPushButton>("DeleteSave");
  QWidget editor;  // stands in for the Editor window: only its showing and hiding matter
  int saves = 0, edits = 0;
  w.window.OnSave = [&] { ++saves; };
  w.window.OnEdit = [&] {
    ++edits;
    w.window.hide();
    editor.show();
    editor.activateWindow();
  };
  auto back_from_editor = [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.hide();
    w.window.ShowCentred();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  };
  const QImage edit_plain = edit->grab().toImage();
  auto defaults = [&] { return std::vector<bool>{delete_save->isDefault(), save->isDefault(), edit->isDefault()}; };
  EXPECT_EQ(defaults(), (std::vector<bool>{false, true, false}));

  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(edits, 1);
  back_from_editor();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(defaults(), (std::vector<bool>{false, false, true}));
  const QImage edit_mouse_focus = edit->grab().toImage();
  QTest::keyClick(&w.window, Qt::Key_Return);
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(saves, 0);

  back_from_editor();
  w.Find<QComboBox>("Combo1")->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(defaults(), (std::vector<bool>{false, true, false}));
  QTest::keyClick(&w.window, Qt::Key_Return);
  EXPECT_EQ(saves, 1);

  // Reached with the keyboard, the same button looks the same as after the mouse.
  delete_save->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(defaults(), (std::vector<bool>{true, false, false}));
  QTest::keyClick(delete_save, Qt::Key_Tab);
  QTest::keyClick(save, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(edit->grab().toImage(), edit_mouse_focus);
  EXPECT_NE(edit_mouse_focus, edit_plain);
}

// The car buttons choose with the arrow keys, in the order of their numbers, skipping
// cars without a profile and hidden ones, wrapping at the ends; each move is a choice.
TEST(LoaderWindow, ArrowKeysChooseAmongTheEnabledCars) {
  LoaderWorld w;
  std::filesystem::remove(ProfilePath(w.g, 0, 3));
  w.Find<QComboBox>("Combo1")->setCurrentIndex(1);
  w.Find<QComboBox>("Combo1")->setCurrentIndex(0);  // refreshed: car 3 is disabled now
  ASSERT_FALSE(w.Find<QRadioButton>("Option1_3")->isEnabled());
  w.host.messages.clear();
  struct Case {
    int from;
    Qt::Key key;
    int to;
  };
  const Case cases[] = {{0, Qt::Key_Down, 1}, {1, Qt::Key_Right, 2}, {2, Qt::Key_Down, 4}, {4, Qt::Key_Up, 2},
                        {4, Qt::Key_Left, 2}, {6, Qt::Key_Down, 0},  {0, Qt::Key_Up, 6},   {5, Qt::Key_Right, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
    auto* from = w.Find<QRadioButton>(("Option1_" + std::to_string(c.from)).c_str());
    ClickCar(from);
    ASSERT_EQ(w.loader.Sel.CarIndex, c.from);
    w.trace.clear();
    QTest::keyClick(from, c.key);
    auto* to = w.Find<QRadioButton>(("Option1_" + std::to_string(c.to)).c_str());
    EXPECT_TRUE(to->isChecked());
    EXPECT_TRUE(to->hasFocus());
    EXPECT_FALSE(from->isChecked());
    EXPECT_EQ(w.loader.Sel.CarIndex, c.to);
    EXPECT_EQ(w.trace.size(), 2u);  // the car's profile and the options file, once
  }
  EXPECT_TRUE(w.host.messages.empty());
}

// In a mod of fifteen cars, Down at the foot of the left column goes on to car 10 at the
// head of the right one, and Tab enters the group at the chosen car.
TEST(LoaderWindow, ArrowKeysGoOnFromOneColumnToTheNext) {
  LoaderWorld w;
  const std::string root = w.dir.Path() + kSep;
  w.dir.Write(ProfilePath(w.g, 5, 0).substr(root.size()), kProfile);
  w.dir.Write(OptionsFilePath(w.g, 5).substr(root.size()), "<x/>\r\n");
  w.Find<QComboBox>("Combo1")->setCurrentIndex(5);
  ASSERT_TRUE(w.Find<QRadioButton>("Option1_14")->isVisible());
  ClickCar(w.Find<QRadioButton>("Option1_9"));
  QTest::keyClick(w.Find<QRadioButton>("Option1_9"), Qt::Key_Down);
  EXPECT_EQ(w.loader.Sel.CarIndex, 10);
  QTest::keyClick(w.Find<QRadioButton>("Option1_10"), Qt::Key_Up);
  EXPECT_EQ(w.loader.Sel.CarIndex, 9);
  QTest::keyClick(w.Find<QRadioButton>("Option1_9"), Qt::Key_Tab);  // on to the command buttons
  w.Find<QComboBox>("Combo1")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.Find<QComboBox>("Combo1"), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.Find<QRadioButton>("Option1_9"));
  EXPECT_TRUE(w.host.messages.empty());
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
