// The editor used from the keyboard: the real window on the offscreen platform, keys
// sent with Qt Test to whatever has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>

#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::Focus;
using test::FocusName;
using test::OpenActive;
using test::Params;
using test::TabTo;

constexpr const char* kProblem = "The selected sound has a problem and can't be played.";

SoundParamTable ValidParams() {
  SoundParamTable p = Params({2, 1000, 9000, 50});
  p[0] = {2, 1000, 5000, 90};
  p[1] = {2, 4000, 9000, 60};
  return p;
}

// The engine speeds of the slider loop's passes, in order.
std::vector<int> Passes(const std::vector<std::string>& trace) {
  std::vector<int> out;
  for (const auto& t : trace)
    if (t.rfind("pass ", 0) == 0) out.push_back(std::stoi(t.substr(5)));
  return out;
}

// During Slider Play the speed scroll bar is on the Tab path, and its keys move the
// thumb as the desktop's scroll bars do, by Slider Play's small (100) and large (1000)
// changes; the loop follows each move. All MinRpm 0 makes the reversed bar, whose left
// end is its minimum 20000, above its maximum.
TEST(EditorKeyboard, SpeedScrollBarTakesTheKeysDuringSliderPlay) {
  struct Step {
    Qt::Key key;
    int value;
  };
  struct Case {
    const char* name;
    bool reversed;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"1000 to 9000",
       false,
       {{Qt::Key_Right, 1100},
        {Qt::Key_Down, 1200},
        {Qt::Key_Left, 1100},
        {Qt::Key_Up, 1000},
        {Qt::Key_Up, 1000},
        {Qt::Key_PageDown, 2000},
        {Qt::Key_PageDown, 3000},
        {Qt::Key_PageUp, 2000},
        {Qt::Key_End, 9000},
        {Qt::Key_Right, 9000},
        {Qt::Key_Home, 1000}}},
      {"reversed, 20000 to 9000",
       true,
       {{Qt::Key_Home, 20000},
        {Qt::Key_Left, 20000},
        {Qt::Key_Right, 19900},
        {Qt::Key_Down, 19800},
        {Qt::Key_Up, 19900},
        {Qt::Key_PageDown, 18900},
        {Qt::Key_PageUp, 19900},
        {Qt::Key_End, 9000},
        {Qt::Key_Left, 9100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundParamTable p = ValidParams();
    if (c.reversed)
      for (auto& slot : p) slot[kMinRpm] = 0;
    EditorWorld w(p);
    OpenActive(w);
    QScrollBar* scroll = w.Scroll();
    size_t pump = 0;
    bool reached = false;
    bool ring_shown = false;
    w.host.on_pump = [&] {
      if (pump == 0) {
        const QImage before = scroll->grab().toImage();
        reached = TabTo(scroll);
        ring_shown = scroll->grab().toImage() != before;  // the style draws no focus of its own
      } else if (pump <= c.steps.size() && reached) {
        QTest::keyClick(Focus(), c.steps[pump - 1].key);
      } else {
        w.Button("CmdStopPlay")->click();
      }
      ++pump;
    };
    w.Button("CmdSliderPlay")->click();
    ASSERT_TRUE(reached) << "focus stopped at " << FocusName();
    EXPECT_TRUE(ring_shown);
    EXPECT_EQ(scroll->invertedAppearance(), c.reversed);
    const std::vector<int> passes = Passes(w.trace);
    ASSERT_EQ(passes.size(), c.steps.size() + 2);  // the pass after Tab, one per key, the last
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(passes[i + 1], c.steps[i].value) << "key " << i;
  }
}

// Escape is Stop Play whenever Stop Play can be pressed: in the running loop, and after a
// preview ended with its message and left the running controls; idle, it does nothing.
TEST(EditorKeyboard, EscapeStopsAPreviewAsStopPlayDoes) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "after the preview's message" : "while the loop runs");
    EditorWorld w(ValidParams());
    OpenActive(w);
    if (fails) w.Box(kMaxRpmColumn, 4)->setText("40000");  // not 16 bits: StoreGrid fails
    w.host.messages.clear();
    int pumps = 0;
    w.host.on_pump = [&] {
      if (pumps++ == 0) QTest::keyClick(Focus(), Qt::Key_Escape);
      if (pumps > 3) w.Button("CmdStopPlay")->click();  // a test that fails still ends
    };
    w.Button("CmdSliderPlay")->click();
    if (fails) {
      EXPECT_EQ(w.host.messages, (std::vector<test::Message>{{kProblem, Icon::Warning, kDefaultTitle}}));
      ASSERT_TRUE(w.Button("CmdStopPlay")->isEnabled());
      QTest::keyClick(Focus(), Qt::Key_Escape);
      EXPECT_EQ(w.Tach(), "");
    } else {
      EXPECT_EQ(Passes(w.trace).size(), 1u);  // the pass during which Escape came ends it
    }
    EXPECT_FALSE(w.Button("CmdStopPlay")->isEnabled());
    for (const char* name : {"CmdDone", "CmdPedalPlay", "CmdSliderPlay"}) EXPECT_TRUE(w.Button(name)->isEnabled());
    EXPECT_TRUE(w.Find<QWidget>("Frame1")->isEnabled());
    EXPECT_FALSE(w.Find<QWidget>("Frame2")->isEnabled());
    EXPECT_TRUE(w.state.StopRequested);

    // Idle: nothing to stop, and the window stays.
    w.host.messages.clear();
    QTest::keyClick(Focus(), Qt::Key_Escape);
    EXPECT_TRUE(w.editor.isVisible());
    EXPECT_TRUE(w.host.messages.empty());
  }
}

// Return alone runs a preview and stops it, over and over: while it runs the focus is
// on Stop Play, afterwards back on Slider Play, never on Done (which leaves the Editor).
TEST(EditorKeyboard, ReturnStartsAndStopsThePreviewAndTheFocusFollows) {
  EditorWorld w(ValidParams());
  OpenActive(w);
  w.Button("CmdSliderPlay")->setFocus(Qt::TabFocusReason);
  std::vector<std::string> focused_running;
  w.host.on_pump = [&] {
    focused_running.push_back(FocusName());
    if (Focus() == w.Button("CmdStopPlay")) {
      EXPECT_TRUE(w.Button("CmdStopPlay")->isDefault());
    }
    QTest::keyClick(Focus(), Qt::Key_Return);
    if (w.Button("CmdStopPlay")->isEnabled()) w.Button("CmdStopPlay")->click();  // a failing test still ends
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    QTest::keyClick(Focus(), Qt::Key_Return);
    ASSERT_EQ(focused_running.size(), static_cast<size_t>(run + 1));
    EXPECT_EQ(focused_running.back(), "CmdStopPlay");
    EXPECT_EQ(FocusName(), "CmdSliderPlay");
    EXPECT_TRUE(w.editor.isVisible());
  }
}

// Enter presses the command button that has the focus, which is drawn as the default
// meanwhile; in a text box it presses nothing.
TEST(EditorKeyboard, EnterPressesTheFocusedCommandButton) {
  const char* const buttons[] = {"CmdSound_2", "CmdSliderPlay", "CmdDone"};
  for (const char* name : buttons) {
    SCOPED_TRACE(name);
    EditorWorld w(ValidParams());
    OpenActive(w);
    w.host.messages.clear();
    QPushButton* button = w.Button(name);
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(Focus(), button);
    for (QPushButton* b : w.editor.findChildren<QPushButton*>())
      EXPECT_EQ(b->isDefault(), b == button) << b->objectName().toStdString();
    int pumps = 0;
    w.host.on_pump = [&] {
      if (++pumps == 2) w.Button("CmdStopPlay")->click();
    };
    QTest::keyClick(button, Qt::Key_Return);
    const std::string n = name;
    if (n == "CmdSound_2") {
      EXPECT_FALSE(w.editor.isVisible());
      FilePickerWindow* picker = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == "FrmFileManager") picker = qobject_cast<FilePickerWindow*>(top);
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(picker->Slot(), 2);
      QTest::keyClick(picker->findChild<QListWidget*>("filList"), Qt::Key_Escape);  // Cancel
      EXPECT_TRUE(w.editor.isVisible());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else if (n == "CmdSliderPlay") {
      EXPECT_EQ(pumps, 2);
      EXPECT_EQ(Passes(w.trace).size(), 2u);
    } else {
      EXPECT_FALSE(w.editor.isVisible());
      EXPECT_TRUE(w.main_window.isVisible());
      EXPECT_EQ(w.host.messages.size(), 1u);  // the reminder to save
    }
  }

  EditorWorld w(ValidParams());
  OpenActive(w);
  w.host.messages.clear();
  w.Box(kMaxRpmColumn, 3)->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(Focus(), Qt::Key_Return);
  EXPECT_TRUE(w.editor.isVisible());
  EXPECT_TRUE(w.host.messages.empty());
  EXPECT_EQ(w.trace.size(), 0u);
  for (QPushButton* b : w.editor.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
}

// A keyboard user who meets "Invalid Entry" types the correction at once: the focus is
// in the refused box with its text selected, so typing replaces it.
TEST(EditorKeyboard, AfterInvalidEntryTypingReplacesTheRefusedBox) {
  EditorWorld w(ValidParams());
  OpenActive(w);
  QLineEdit* max_rpm = w.Box(kMaxRpmColumn, 2);
  max_rpm->setFocus(Qt::MouseFocusReason);
  max_rpm->selectAll();
  QTest::keyClicks(max_rpm, "30000");
  w.host.messages.clear();
  std::string focus_during_message;
  w.host.on_message = [&](const test::Message&) { focus_during_message = FocusName(); };
  ASSERT_TRUE(TabTo(w.Button("CmdDone")));
  QTest::keyClick(Focus(), Qt::Key_Return);
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].text, "Sound 2 Max RPM is more than 20000");
  EXPECT_EQ(focus_during_message, "CmdDone");  // the box takes the focus once the message is closed
  ASSERT_EQ(Focus(), max_rpm);
  QTest::keyClicks(Focus(), "8000");
  EXPECT_EQ(max_rpm->text(), "8000");
  w.host.messages.clear();
  ASSERT_TRUE(TabTo(w.Button("CmdDone")));
  QTest::keyClick(Focus(), Qt::Key_Return);
  EXPECT_FALSE(w.editor.isVisible());
  EXPECT_EQ(w.edited.SoundParams[2][kMaxRpm], 8000);
}

// The slot 0 type rule's warning leaves slot 0's TYPE box ready to retype too, holding
// the type it fell back to.
TEST(EditorKeyboard, AfterTheSlotZeroTypeWarningTypingReplacesTheType) {
  EditorWorld w(ValidParams());
  OpenActive(w);
  QLineEdit* type0 = w.Box(kTypeColumn, 0);
  type0->setFocus(Qt::MouseFocusReason);
  type0->selectAll();
  w.host.messages.clear();
  QTest::keyClicks(type0, "3");
  EXPECT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(type0->text(), " 2");
  EXPECT_EQ(Focus(), type0);
  EXPECT_EQ(type0->selectedText(), " 2");
  QTest::keyClicks(type0, "6");
  EXPECT_EQ(type0->text(), "6");
  EXPECT_EQ(w.BoxText(kTypeColumn, 1), "6");
}

}  // namespace
}  // namespace vornak
