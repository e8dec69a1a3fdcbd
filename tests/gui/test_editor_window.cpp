/*
 * Drives the editor window through its own widgets and checks what it shows, what it refuses and
 * what it hands back to the loader. Every test builds an EditorWorld around a table of sound
 * parameters. Text typed in the grid reaches w.edited when the grid is stored, and reaches
 * w.chassis once CmdDone has passed validation and closed the window. The host records messages
 * from the opening onwards, so tests clear that list before an action whose messages they compare.
 * Opening without a controller leaves a message of its own there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "loader/loader_install.h"
#include "platform/failure.h"
#include "platform/numbers.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::Message;
using test::Params;

// A valid chassis: slots 0 and 1 overlap for the crossfade, the rest cover the range.
SoundParamTable ValidParams() {
  SoundParamTable p = Params({2, 1000, 9000, 50});
  // A row holds type, min RPM, max RPM and volume, in that order. Slot 0 ends at 5000 and slot 1
  // starts at 4000, which satisfies the rule that slot 0's maximum lies above slot 1's minimum.
  // The validation cases lean on these numbers: raising slot 1's minimum to 5000 is just enough to
  // break the rule.
  p[0] = {2, 800, 5000, 90};
  p[1] = {2, 4000, 7500, 60};
  return p;
}

TEST(EditorWindow, OpensWithTheGridOfSoundParamsAndTheInitialControls) {
  EditorWorld w(ValidParams());
  ASSERT_TRUE(w.Open());
  EXPECT_FALSE(w.main_window.isVisible());
  EXPECT_TRUE(w.editor.isVisible());
  EXPECT_EQ(w.editor.windowTitle(), "Vornak Editor Tool");
  const auto flags = w.editor.windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  // CustomizeWindowHint turns off the default title bar hints, so a close, minimize, maximize or
  // system menu button would appear only if its flag were set as well.
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                        Qt::WindowSystemMenuHint));
  EXPECT_EQ(w.editor.minimumSize(), w.editor.maximumSize());
  EXPECT_EQ(w.Find<QLabel>("Label5")->text().toStdString(),
            BuiltInCatalog().ModFolder[0] + " " + BuiltInCatalog().ChassisFolder[0][0]);
  const char* captions[] = {"XFade Snd0", "XFade Snd1", "Snd2", "Snd3", "Snd4", "Snd5", "Snd6"};
  for (int i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(i);
    QPushButton* sound = w.Button("CmdSound_" + std::to_string(i));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->text(), captions[i]);
    // The file name first, then the recording check's facts.
    const std::string hint = sound->toolTip().toStdString();
    EXPECT_EQ(hint.substr(0, hint.find('\n')), "tone" + std::to_string(i) + ".wav") << hint;
    EXPECT_NE(hint.find("Hz"), std::string::npos) << hint;
    const auto& p = w.edited.SoundParams[i];
    // In Box and BoxText the column comes first (1 type, 2 min RPM, 3 max RPM, 4 volume) and the
    // row is the slot. Loaded values carry a leading space, as in " 2", while text typed by a test
    // has none. Later checks use this to tell a loaded value from a typed or mirrored one.
    EXPECT_EQ(w.BoxText(2, i), NumberText(p[kMinRpm]));
    EXPECT_EQ(w.BoxText(3, i), NumberText(p[kMaxRpm]));
    EXPECT_EQ(w.BoxText(1, i), " 2");
    // Row 1 shows no type or volume of its own: both boxes exist but are hidden and disabled,
    // because they follow row 0's.
    EXPECT_EQ(w.Box(1, i)->isVisible(), i != 1);
    EXPECT_EQ(w.Box(4, i)->isVisible(), i != 1);
    EXPECT_TRUE(w.Find<QCheckBox>("Check1_" + std::to_string(i))->isChecked());
  }
  EXPECT_EQ(w.BoxText(4, 1), " 60");  // slot 1's own volume until slot 0's box changes
  EXPECT_FALSE(w.Box(1, 1)->isEnabled());
  EXPECT_FALSE(w.Box(4, 1)->isEnabled());
  for (const char* name : {"Label2", "Label3", "Label4", "Label6", "Label7"}) EXPECT_NE(w.Find<QLabel>(name), nullptr);
  EXPECT_FALSE(w.Find<QWidget>("Frame2")->isEnabled());
  EXPECT_TRUE(w.Find<QWidget>("Frame1")->isEnabled());
  EXPECT_TRUE(w.Find<QRadioButton>("OptThrottle_0")->isChecked());
  EXPECT_FALSE(w.Find<QRadioButton>("OptThrottle_0")->isEnabled());
  EXPECT_FALSE(w.Scroll()->isEnabled());
  EXPECT_EQ(w.Tach(), "");
  EXPECT_FALSE(w.Button("CmdStopPlay")->isEnabled());
  for (const char* name : {"CmdDone", "CmdPedalPlay", "CmdSliderPlay"}) EXPECT_TRUE(w.Button(name)->isEnabled());
  // No controller is attached here.
  EXPECT_EQ(w.host.messages, (std::vector<Message>{{"No pedals attached.", Icon::Information, kDefaultTitle}}));
}

TEST(EditorWindow, SlotZeroTypeRuleFallsBackToTheMirroredType) {
  EditorWorld w(ValidParams());
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();
  QLineEdit* type0 = w.Box(1, 0);
  // With everything selected the typed digit replaces the text. Without it the 4 would join the "
  // 2" already there.
  type0->selectAll();
  QTest::keyClicks(type0, "4");
  EXPECT_EQ(w.BoxText(1, 1), "4");
  EXPECT_TRUE(w.host.messages.empty());
  type0->selectAll();
  // Row 1's mirror still holds the last accepted type, "4", and that is what row 0 falls back to.
  // The mirror must therefore not take a new text before the rule has accepted it.
  QTest::keyClicks(type0, "3");  // refused at once
  EXPECT_EQ(w.BoxText(1, 0), "4");
  EXPECT_EQ(w.BoxText(1, 1), "4");
  EXPECT_EQ(w.host.messages,
            (std::vector<Message>{{"Snd0 can only use types 0, 2, 4, and 6.", Icon::Warning, kDefaultTitle}}));
  // 2.5 is no type for slot 0 either; in another row it passes and is stored as 2.
  w.host.messages.clear();
  type0->setText("2.5");
  EXPECT_EQ(w.BoxText(1, 0), "4");
  EXPECT_EQ(w.host.messages.size(), 1u);
  w.host.messages.clear();
  w.Box(1, 3)->setText("2.5");
  w.Box(1, 1)->setText("stale");  // any TYPE change re-runs the rule: the mirror is refreshed
  EXPECT_EQ(w.BoxText(1, 1), "4");
  EXPECT_TRUE(w.host.messages.empty());
  // Storing directly shows the conversion alone, without Done's validation and closing: "2.5" is
  // floored to 2, and slot 1 gets its type from the mirror box.
  w.editor.Core().StoreGrid();
  EXPECT_EQ(w.edited.SoundParams[3][kType], 2);
  EXPECT_EQ(w.edited.SoundParams[1][kType], 4);
}

TEST(EditorWindow, ProfileWithSlotZeroTypeThreeWarnsWhileOpeningAndStoresTypeZero) {
  SoundParamTable p = ValidParams();
  p[0][kType] = 3;
  p[1][kType] = 3;
  EditorWorld w(p);
  ASSERT_TRUE(w.Open());
  ASSERT_GE(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0], (Message{"Snd0 can only use types 0, 2, 4, and 6.", Icon::Warning, kDefaultTitle}));
  // One warning in all: the text that replaces the 3 reads as 0, which is an allowed type, so
  // running the rule again raises nothing.
  EXPECT_EQ(w.MessagesWith("Snd0 can only use types 0, 2, 4, and 6.").size(), 1u);
  // The fallback copies row 1's box, which at this point of the opening has not been filled and
  // still has its initial text. Both boxes end up with "Text1", and Done stores that as type 0.
  EXPECT_EQ(w.BoxText(1, 0), "Text1");
  EXPECT_EQ(w.BoxText(1, 1), "Text1");
  w.Button("CmdDone")->click();
  EXPECT_EQ(w.chassis.SoundParams[0][kType], 0);
  EXPECT_EQ(w.chassis.SoundParams[1][kType], 0);
}

TEST(EditorWindow, HiddenVolumeOfSlotOneKeepsItsStoredValueUntilSlotZerosChanges) {
  SoundParamTable p = ValidParams();
  // Validation reads row 1's hidden box itself. The loaded 150 therefore fails although row 0
  // shows a valid 90, and it goes away only when an edit of row 0's volume is copied over it.
  p[1][kVolume] = 150;
  EditorWorld w(p);
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();
  w.Button("CmdDone")->click();
  EXPECT_EQ(w.host.messages,
            (std::vector<Message>{{"Sound 1 Volume is less than 0 or more than 100", Icon::Error, "Invalid Entry"}}));
  EXPECT_TRUE(w.editor.isVisible());
  w.Box(4, 3)->setText("70");  // another row's volume changes nothing
  EXPECT_EQ(w.BoxText(4, 1), " 150");
  w.Box(4, 0)->setText("80");
  EXPECT_EQ(w.BoxText(4, 1), "80");
  w.host.messages.clear();
  w.Button("CmdDone")->click();
  EXPECT_FALSE(w.editor.isVisible());
  EXPECT_EQ(w.chassis.SoundParams[1][kVolume], 80);
}

// The message names the first invalid entry; once it is closed, the focus is in the
// box to correct, its text selected: the tested box, or for row 1's hidden VOLUME box
// row 0's, whose text it takes.
TEST(EditorWindow, ValidationShowsTheFirstInvalidEntry) {
  struct Edit {
    int column, row;
    const char* text;
  };
  struct Case {
    std::vector<Edit> edits;
    const char* message;
    const char* focus;
  };
  // The tests run on the numbers as typed, before any flooring: 20000.5 and 100.5 fail although
  // they would be stored as 20000 and 100. Within a row the minimum is tested before the maximum,
  // so 20001 is reported and 30000 is not. The maximum's range test has one message for both ends,
  // which is why -100 is called more than 20000, and it comes before the comparison with the
  // minimum. A null message marks edits that must pass.
  const Case cases[] = {
      {{{1, 3, "7"}}, "Sound 3 Type is less than 0 or more than 6", "Text1_3"},
      {{{1, 6, "-1"}}, "Sound 6 Type is less than 0 or more than 6", "Text1_6"},
      {{{2, 2, "-5"}}, "Sound 2 Min RPM is less than 0 or more than 20000", "Text2_2"},
      {{{2, 2, "20001"}, {3, 2, "30000"}}, "Sound 2 Min RPM is less than 0 or more than 20000", "Text2_2"},
      {{{3, 4, "20000.5"}}, "Sound 4 Max RPM is more than 20000", "Text3_4"},
      {{{3, 4, "-100"}}, "Sound 4 Max RPM is more than 20000", "Text3_4"},
      {{{3, 5, " 1000"}}, "Sound 5 Min RPM is more than Max RPM", "Text3_5"},  // equal fails
      {{{3, 5, ""}}, "Sound 5 Min RPM is more than Max RPM", "Text3_5"},       // empty is 0
      {{{3, 5, "rpm"}}, "Sound 5 Min RPM is more than Max RPM", "Text3_5"},    // letters are 0
      {{{4, 2, "100.5"}}, "Sound 2 Volume is less than 0 or more than 100", "Text4_2"},
      {{{4, 1, "150"}}, "Sound 1 Volume is less than 0 or more than 100", "Text4_0"},        // hidden: row 0's
      {{{2, 1, "5000"}}, "Snd0's Max RPM must be greater than Snd1's Min RPM.", "Text2_1"},  // equal fails
      // The crossfade test follows row 0's own tests and so wins over row 3.
      {{{2, 1, "6000"}, {1, 3, "9"}}, "Snd0's Max RPM must be greater than Snd1's Min RPM.", "Text2_1"},
      {{{2, 1, "6000"}, {3, 0, "30000"}}, "Sound 0 Max RPM is more than 20000", "Text3_0"},
      {{{4, 0, "-1"}}, "Sound 0 Volume is less than 0 or more than 100", "Text4_0"},
      {{{2, 0, ""}, {2, 4, "x"}}, nullptr, nullptr},  // an empty MIN RPM is valid
      {{{1, 3, "2.5"}, {4, 6, "0"}, {4, 5, "100"}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "valid");
    EditorWorld w(ValidParams());
    ASSERT_TRUE(w.Open());
    for (const Edit& e : c.edits) w.Box(e.column, e.row)->setText(e.text);
    w.host.messages.clear();
    QWidget* focus_during_message = nullptr;
    // Notes where the focus is while the message is up, to prove that it moves to the faulty box
    // only afterwards. The hook is set after the edits, so it sees Done's messages alone.
    w.host.on_message = [&](const Message&) { focus_during_message = w.editor.focusWidget(); };
    const ChassisSetting before = w.chassis;
    w.Button("CmdDone")->click();
    if (c.message) {
      EXPECT_EQ(w.host.messages, (std::vector<Message>{{c.message, Icon::Error, "Invalid Entry"}}));
      EXPECT_TRUE(w.state.ValidationFailed);
      EXPECT_TRUE(w.editor.isVisible());
      EXPECT_EQ(w.chassis, before);  // nothing reaches the Loader
      // Validation comes before the grid is stored, so a refused Done leaves the editor's own copy
      // at its loaded values too.
      EXPECT_EQ(w.edited.SoundParams, before.SoundParams);
      QLineEdit* box = w.Find<QLineEdit>(c.focus);
      EXPECT_EQ(w.editor.focusWidget(), box);
      EXPECT_NE(focus_during_message, box);
      EXPECT_EQ(box->selectedText(), box->text());
      EXPECT_TRUE(box->isVisible());
    } else {
      EXPECT_FALSE(w.state.ValidationFailed);
      EXPECT_FALSE(w.editor.isVisible());
    }
  }
}

TEST(EditorWindow, StoreGridFloorsAndRaisesOverflowAfterStoringWhatCameBefore) {
  EditorWorld w(ValidParams());
  ASSERT_TRUE(w.Open());
  // Flooring goes towards minus infinity, not towards zero: 2.7 becomes 2 and -0.5 becomes -1. An
  // empty box gives 0.
  w.Box(2, 2)->setText("2.7");
  w.Box(3, 2)->setText("-0.5");
  w.Box(4, 2)->setText("");
  w.Box(2, 3)->setText("32767.9");
  w.Box(3, 3)->setText("32768");
  w.Box(4, 3)->setText("55");
  // 32767.9 floors to 32767 and still fits 16 bits, while 32768 does not and throws. Nothing is
  // rolled back: slot 2 and slot 3's minimum keep their new values, and slot 3's volume stays 50
  // because the 55 comes after the failure. Done would refuse 32768 in its range test, hence the
  // direct call.
  EXPECT_THROW(w.editor.Core().StoreGrid(), Failure);
  EXPECT_EQ(w.edited.SoundParams[2], (std::array<int16_t, 4>{2, 2, -1, 0}));
  EXPECT_EQ(w.edited.SoundParams[3][kMinRpm], 32767);
  EXPECT_EQ(w.edited.SoundParams[3][kMaxRpm], 9000);  // the overflow: still the loaded value
  EXPECT_EQ(w.edited.SoundParams[3][kVolume], 50);
}

TEST(EditorWindow, DoneStoresTheGridReleasesTheSoundsAndShowsTheLoaderUnchanged) {
  EditorWorld w(ValidParams());
  const std::string caption = w.main_window.windowTitle().toStdString();
  ASSERT_TRUE(w.Open());
  w.Box(3, 4)->setText("8123.9");
  w.Box(4, 0)->setText("77");
  w.Find<QCheckBox>("Check1_5")->setChecked(false);
  // Gives Done something to release. Without loaded slots and the flag set, the checks below could
  // pass even if Done released nothing.
  w.editor.Core().LoadChassisSounds();
  w.state.SoundsLoaded = true;
  w.host.messages.clear();
  w.Button("CmdDone")->click();
  EXPECT_EQ(w.host.messages, (std::vector<Message>{{"Be sure to save changes before editing another chassis.",
                                                    Icon::Information, "Vornak Editor"}}));
  EXPECT_EQ(w.chassis.SoundParams[4][kMaxRpm], 8123);
  EXPECT_EQ(w.chassis.SoundParams[0][kVolume], 77);
  // Slot 1 was not edited: its 77 comes from row 0's box through the mirror.
  EXPECT_EQ(w.chassis.SoundParams[1][kVolume], 77);
  EXPECT_EQ(w.chassis, w.edited);
  for (int16_t s = 0; s < kSlotCount; ++s) EXPECT_FALSE(w.bank.SlotLoaded(s)) << s;
  EXPECT_FALSE(w.state.SoundsLoaded);
  EXPECT_FALSE(w.editor.isVisible());
  EXPECT_FALSE(w.editor.IsOpen());
  EXPECT_TRUE(w.main_window.isVisible());
  EXPECT_EQ(w.main_window.windowTitle().toStdString(), caption);
  EXPECT_EQ(w.loader.ModListIndex(), 0);
  EXPECT_EQ(w.loader.SelectedCar(), 0);

  // The next opening rebuilds the controls and fills the grid from the stored values.
  w.host.messages.clear();
  ASSERT_TRUE(w.Open());
  // The box was cleared before Done, so its tick is not among the stored values and comes back set
  // with the new controls.
  EXPECT_TRUE(w.Find<QCheckBox>("Check1_5")->isChecked());
  EXPECT_EQ(w.BoxText(3, 4), " 8123");
  EXPECT_EQ(w.BoxText(4, 1), " 77");
  EXPECT_EQ(w.host.messages, (std::vector<Message>{{"No pedals attached.", Icon::Information, kDefaultTitle}}));
}

TEST(EditorWindow, ValuesStoredByDoneReachTheProfileThroughAnInstall) {
  EditorWorld w(ValidParams());
  ASSERT_TRUE(w.Open());
  w.Box(3, 4)->setText("8123");
  w.Button("CmdDone")->click();
  ASSERT_TRUE(w.main_window.isVisible());
  RunInstallSteps(w.loader);  // what "Save Sounds" runs before it ends the program
  // Reads the profile back from disk instead of trusting memory, so 8123 has to survive both
  // writing and parsing. The comparison after it asks the same of the whole chassis setting.
  const ChassisSetting written = ParseProfile(test::ReadAll(ProfilePath(w.loader.SimFolder(), w.loader.Sel)));
  EXPECT_EQ(written.SoundParams[4][kMaxRpm], 8123);
  EXPECT_EQ(written, w.chassis);
}

TEST(EditorWindow, EmptyChassisFolderNameLeavesOneSpaceAfterTheModFolder) {
  EditorWorld w(ValidParams());
  // Guards the premise: if this catalog entry gains a folder name, the test stops here rather than
  // failing on the caption.
  ASSERT_TRUE(BuiltInCatalog().ChassisFolder[4][0].empty());  // its sounds are the mod folder's
  w.main_window.hide();
  // Performs the opening by hand, because this car is not the one w.Open() selects in the loader:
  // hide the main window, open the core on the selection, then show the editor.
  w.editor.Core().Open(EditedCar{w.loader.SimFolder(), Selection{4, 0}}, w.chassis);
  w.editor.ShowEditor();
  ASSERT_TRUE(w.editor.IsOpen());
  EXPECT_EQ(w.Find<QLabel>("Label5")->text().toStdString(), BuiltInCatalog().ModFolder[4] + " ");
}

TEST(EditorWindow, SoundButtonOpensThePickerAndTheChosenRecordingPlaysNext) {
  SoundParamTable p = Params({0, 1000, 9000, 100});
  p[3] = {1, 1000, 9000, 100};  // heard at its own rate
  EditorWorld w(p);
  // The recording must lie in the chassis's own folder for the picker to list it. Its 1323 Hz tone
  // identifies it by ear at the end of the test.
  w.dir.Write(
      "sound/QELTA/" + BuiltInCatalog().ModFolder[0] + "/" + BuiltInCatalog().ChassisFolder[0][0] + "/other.wav",
      test::SineWav(22050, 1323));
  ASSERT_TRUE(w.Open());
  // An edit that is typed but not stored. Finding "1234" again after the picker closes shows that
  // the grid was not refilled in between.
  w.Box(3, 4)->setText("1234");
  w.host.messages.clear();
  w.Button("CmdSound_3")->click();
  EXPECT_FALSE(w.editor.isVisible());
  FilePickerWindow* picker = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == "Sound File Manager") picker = qobject_cast<FilePickerWindow*>(top);
  ASSERT_NE(picker, nullptr);
  // Opened on the chassis's sound folder, for the button's slot.
  EXPECT_EQ(picker->ListFolder(), FolderWithoutSeparator(w.ChassisDir()));
  EXPECT_EQ(picker->Slot(), 3);
  auto* files = picker->findChild<QListWidget*>("filList");
  ASSERT_NE(files, nullptr);
  const auto found = files->findItems("other.wav", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  files->setCurrentItem(found[0]);
  // A list view receives its mouse events on the viewport, and visualItemRect is in viewport
  // coordinates, so the click is sent there and not to the list itself.
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(found[0]).center());
  picker->findChild<QPushButton*>("cmdSelect")->click();

  // Back in the same opening: nothing was rebuilt.
  EXPECT_TRUE(w.editor.isVisible());
  EXPECT_TRUE(w.editor.IsOpen());
  EXPECT_EQ(w.BoxText(3, 4), "1234");
  EXPECT_TRUE(w.Button("CmdSound_3")->toolTip().startsWith("other.wav\n"));
  // The chosen name enters the edited copy at once, without waiting for Done.
  EXPECT_EQ(w.edited.SoundFileNames[3], "other.wav");
  EXPECT_TRUE(w.host.messages.empty());

  test::Heard heard;
  w.host.on_pump = [&] {
    // The first pump comes before the pass has mixed, so it only moves the slider and returns. A
    // later pump finds 5400 in place, renders half a second of sound and stops the loop.
    if (w.Find<QScrollBar>("HScroll1")->value() != 5400) return w.Scroll()->setValue(5400);
    heard = w.Render(0.5);
    w.Button("CmdStopPlay")->click();
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_NEAR(heard.hz, 1323, 3);
}

// The back end cannot be started: its message, then the Loader again.
class BrokenControllers : public ControllerSource {
 public:
  // Every entry point throws, so the opening meets the failure whichever of them it calls first.
  void Create() override { throw Failure("no input back end"); }
  std::vector<std::string> ListAttached() override { throw Failure("no input back end"); }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string&) override { throw Failure("no input back end"); }
};

TEST(EditorWindow, PedalInputFailureWhileOpeningReturnsToTheLoader) {
  BrokenControllers broken;
  // The world is given a pointer to the source, so the source is declared first and is destroyed
  // after it.
  EditorWorld w(ValidParams(), test::kSameTones, &broken);
  // The failure does not escape from Open: it comes back as false with a single warning, which
  // takes the place of the message about missing pedals.
  EXPECT_FALSE(w.Open());
  EXPECT_EQ(w.host.messages, (std::vector<Message>{{"Error initializing DirectInput.", Icon::Warning, kDefaultTitle}}));
  EXPECT_FALSE(w.editor.isVisible());
  EXPECT_TRUE(w.main_window.isVisible());
}

}  // namespace
}  // namespace vornak
