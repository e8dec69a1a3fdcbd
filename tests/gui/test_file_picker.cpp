// The sound file picker, driven through its real window on the offscreen platform,
// with the real OpenAL Soft mixer behind the sound bank (loopback device).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "gui/file_picker.h"
#include "gui/file_picker_window.h"
#include "loader/profile.h"
#include "path_noting_device.h"
#include "platform/file_system.h"
#include "platform/printable.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

using test::Message;

// A mono 16-bit PCM WAV file of a sine wave.
std::string SineWav(double amplitude, double hz = 440, int rate = 22050, int frames = 22050) {
  return wav::Recording(wav::Encoding::Pcm16, 1, rate, wav::Sine(rate, hz, frames, amplitude));
}

double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

using test::PathNotingDevice;

class FilePickerTest : public ::testing::Test {
 protected:
  FilePickerTest()
      : bank(host, [this]() -> std::unique_ptr<AudioDevice> { return std::make_unique<PathNotingDevice>(loaded); }) {
    bank.InitSoundBank();
    chassis = dir.Path() + kSep + "chassis" + kSep;
    std::filesystem::create_directories(chassis);
    for (int slot = 0; slot < kSlotCount; ++slot) g.SoundFileNames[slot] = "old" + std::to_string(slot) + ".wav";
    g.SoundParams[3] = {2, 1000, 6000, 80};
  }
  ~FilePickerTest() override {
    if (window) delete window.data();
  }

  void AddFile(const std::string& name, const std::string& bytes = SineWav(0.3)) {
    dir.Write("chassis/" + name, bytes);
  }

  // Opens the picker as the editor's sound button does.
  FilePickerWindow* Open(int16_t slot, const std::string& folder) {
    PickerHooks hooks;
    hooks.SetHint = [this](int16_t s, const std::string& hint) { hints.push_back({s, hint}); };
    hooks.ShowEditor = [this] { ++editor_shown; };
    OpenFilePicker(g, bank, host, folder, slot, hooks);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FrmFileManager" && w->isVisible()) window = qobject_cast<FilePickerWindow*>(w);
    EXPECT_TRUE(window);
    return window;
  }
  FilePickerWindow* Open(int16_t slot = 3) { return Open(slot, chassis); }

  QListWidget* Files() { return window->findChild<QListWidget*>("filList"); }
  QPushButton* Button(const char* name) { return window->findChild<QPushButton*>(name); }
  QStringList Listed() {
    QStringList names;
    for (int i = 0; i < Files()->count(); ++i) names << Files()->item(i)->text();
    return names;
  }
  QPoint ItemCentre(const QString& name) {
    auto found = Files()->findItems(name, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << name.toStdString();
    return found.isEmpty() ? QPoint() : Files()->visualItemRect(found[0]).center();
  }
  QPoint RowCentre(int row) { return Files()->visualItemRect(Files()->item(row)).center(); }
  void Click(const QString& name) { QTest::mouseClick(Files()->viewport(), Qt::LeftButton, {}, ItemCentre(name)); }
  // What the platform delivers for a double-click: press, release, double-click, release.
  void DoubleClick(const QString& name) { DoubleClickAt(ItemCentre(name)); }
  void DoubleClickAt(QPoint at) {
    QTest::mouseClick(Files()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Files()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Files()->viewport(), Qt::LeftButton, {}, at);
  }
  // The window is gone once the event loop has run its deferred deletions.
  bool Closed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }

  test::TempDir dir;
  test::RecordingHost host;
  ChassisSetting g;                 // the setting the picker names its choice in
  std::vector<std::string> loaded;  // every recording the bank was asked to load, by path
  SoundBank bank;
  std::string chassis;  // ends with a separator, as the editor hands it over
  QPointer<FilePickerWindow> window;
  std::vector<std::pair<int16_t, std::string>> hints;
  int editor_shown = 0;
};

TEST_F(FilePickerTest, OpensAsAFixedToolWindowWithSelectDisabled) {
  AddFile("idle.wav");
  Open();
  EXPECT_EQ(window->windowTitle(), "Sound File Manager");
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->isModal());
  EXPECT_FALSE(window->findChild<QComboBox*>("drvList")->isEnabled());
  EXPECT_FALSE(window->findChild<QWidget*>("dirList")->isEnabled());
  EXPECT_FALSE(Button("cmdSelect")->isEnabled());
  EXPECT_TRUE(Button("cmdCancel")->isDefault());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
  const QPoint off = window->frameGeometry().center() - window->screen()->availableGeometry().center();
  EXPECT_LE(off.manhattanLength(), 1) << "centre off by " << off.x() << "," << off.y();
}

// Dark pixels of a button's picture: its caption when drawn enabled, in black.
int DarkPixels(QWidget* button) {
  const QImage image = button->grab().toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 0x50 && c.green() < 0x50 && c.blue() < 0x50) ++dark;
    }
  return dark;
}

// On opening no file looks chosen: the list has the focus but no current row to
// outline, and Select, which cannot be pressed yet, has a grey caption.
TEST_F(FilePickerTest, OpensWithNoFileOutlinedAndSelectDrawnDisabled) {
  AddFile("idle.wav");
  AddFile("rev.wav");
  Open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  EXPECT_TRUE(Files()->hasFocus());
  EXPECT_EQ(Files()->currentRow(), -1);
  EXPECT_TRUE(Files()->selectedItems().isEmpty());
  QPushButton* select = Button("cmdSelect");
  ASSERT_FALSE(select->isEnabled());
  EXPECT_EQ(DarkPixels(select), 0);
  EXPECT_GT(DarkPixels(Button("cmdCancel")), 0);
  Click("rev.wav");
  ASSERT_TRUE(select->isEnabled());
  EXPECT_GT(DarkPixels(select), 0);
}

// The arrow keys choose in the file list as a click does, starting from the top when
// nothing is chosen yet; Tab then Enter on Select takes the chosen file.
TEST_F(FilePickerTest, ArrowKeysChooseAFileAndSelectTakesIt) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) AddFile(name);
  Open(4);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  struct Step {
    Qt::Key key;
    int row;
  };
  const Step steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2},
                        {Qt::Key_Up, 1},   {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
  for (const Step& step : steps) {
    QTest::keyClick(Files(), step.key);
    EXPECT_EQ(Files()->currentRow(), step.row);
    ASSERT_EQ(Files()->selectedItems().size(), 1);
    EXPECT_EQ(Files()->selectedItems()[0], Files()->item(step.row));
    EXPECT_TRUE(Button("cmdSelect")->isEnabled());
  }
  QTest::keyClick(Files(), Qt::Key_Tab);
  ASSERT_TRUE(Button("cmdSelect")->hasFocus());
  QTest::keyClick(Button("cmdSelect"), Qt::Key_Return);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g.SoundFileNames[4], "b.wav");
  EXPECT_TRUE(bank.SlotLoaded(4));
  EXPECT_EQ(editor_shown, 1);
}

// Enter, Escape and a close from the window manager all cancel; Enter cancels even
// with a file selected, since the list passes Enter on to the default button.
TEST_F(FilePickerTest, EnterEscapeAndWindowCloseCancelWithoutChangingAnything) {
  AddFile("idle.wav");
  AddFile("rev.wav");
  struct Case {
    const char* how;
    bool click_first;
  };
  for (const Case& c : {Case{"enter", false}, Case{"enter", true}, Case{"escape", false}, Case{"close", false}}) {
    SCOPED_TRACE(std::string(c.how) + (c.click_first ? " after a click" : ""));
    editor_shown = 0;
    const ChassisSetting before = g;
    Open();
    if (c.click_first) Click("rev.wav");
    if (std::string(c.how) == "enter") QTest::keyClick(Files(), Qt::Key_Return);
    if (std::string(c.how) == "escape") QTest::keyClick(Files(), Qt::Key_Escape);
    if (std::string(c.how) == "close") window->close();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(editor_shown, 1);
    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(g.SoundFileNames, before.SoundFileNames);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(bank.SlotLoaded(3));
  }
}

// The picker is the only visible window while it is open; closing it inside the
// running event loop must not count as closing the program's last window.
TEST_F(FilePickerTest, ClosingThePickerDoesNotEndTheApplication) {
  AddFile("idle.wav");
  Open();
  QTimer::singleShot(0, window, [this] { QTest::keyClick(Files(), Qt::Key_Return); });
  QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(editor_shown, 1);
}

TEST_F(FilePickerTest, SelectIsEnabledByAClickAndThenChooses) {
  AddFile("idle.wav");
  AddFile("rev.wav");
  Open();
  EXPECT_FALSE(Button("cmdSelect")->isEnabled());
  QTest::mouseClick(Button("cmdSelect"), Qt::LeftButton);
  EXPECT_FALSE(Closed());
  Click("rev.wav");
  ASSERT_TRUE(Button("cmdSelect")->isEnabled());
  QTest::mouseClick(Button("cmdSelect"), Qt::LeftButton);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g.SoundFileNames[3], "rev.wav");
  EXPECT_EQ(loaded, std::vector<std::string>{chassis + "rev.wav"});
  EXPECT_EQ(editor_shown, 1);
}

TEST_F(FilePickerTest, DoubleClickChoosesAtOnce) {
  AddFile("idle.wav");
  AddFile("rev.wav");
  Open(5);
  DoubleClick("idle.wav");
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g.SoundFileNames[5], "idle.wav");
  EXPECT_TRUE(bank.SlotLoaded(5));
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], std::make_pair(int16_t{5}, std::string("idle.wav")));
  EXPECT_EQ(editor_shown, 1);
  EXPECT_TRUE(host.messages.empty());
}

// The chosen recording replaces slot 3's buffer; the six others keep theirs, which
// the mixer shows: they were silenced before the choice and stay silent after it.
TEST_F(FilePickerTest, ChoosingForSlot3ReloadsOnlySlot3) {
  AddFile("quiet.wav", SineWav(0.05));
  AddFile("loud.wav", SineWav(0.3));
  for (int16_t slot = 0; slot < kSlotCount; ++slot) {
    bank.LoadSlot(chassis + "quiet.wav", slot);
    bank.SetSlotVolume(slot, kSilentVolume);
  }
  const ChassisSetting before = g;
  Open(3);
  Click("loud.wav");
  QTest::mouseClick(Button("cmdSelect"), Qt::LeftButton);
  ASSERT_TRUE(Closed());

  EXPECT_TRUE(host.messages.empty());
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(bank.SlotLoaded(static_cast<int16_t>(slot)));
    EXPECT_EQ(g.SoundFileNames[slot], slot == 3 ? "loud.wav" : before.SoundFileNames[slot]);
  }
  EXPECT_EQ(g.SoundParams, before.SoundParams);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], std::make_pair(int16_t{3}, std::string("loud.wav")));

  auto* noting = dynamic_cast<PathNotingDevice*>(bank.Device());
  ASSERT_NE(noting, nullptr);
  OpenAlLoopbackDevice* device = noting->Loopback();
  bank.PlayAll(true);
  device->Render(4800);  // past the start of the sources
  const double heard = Rms(device->Render(9600));
  // A fresh buffer plays at full level: the loud sine alone (RMS 0.3/sqrt 2 per channel).
  EXPECT_NEAR(heard, 0.3 / std::sqrt(2.0), 0.03);
  bank.SetSlotVolume(3, kSilentVolume);
  device->Render(4800);  // past the gain ramp
  EXPECT_LT(Rms(device->Render(9600)), 1e-4);
}

TEST_F(FilePickerTest, AnUnreadableWavEmptiesTheSlotButKeepsTheName) {
  AddFile("good.wav");
  AddFile("broken.wav", "this is not a recording");
  bank.LoadSlot(chassis + "good.wav", 3);
  ASSERT_TRUE(bank.SlotLoaded(3));
  Open(3);
  DoubleClick("broken.wav");
  EXPECT_TRUE(Closed());
  EXPECT_EQ(host.messages, (std::vector<Message>{{"Could not load sound.", Icon::Warning, kDefaultTitle}}));
  EXPECT_FALSE(bank.SlotLoaded(3));
  EXPECT_EQ(g.SoundFileNames[3], "broken.wav");
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].second, "broken.wav");
  EXPECT_EQ(editor_shown, 1);
}

TEST_F(FilePickerTest, ListsOnlyVisiblePlainWavFilesInAnyCase) {
  for (const char* name : {"idle.wav", "REV.WAV", "Mid.Wav", "notes.txt", "tool.exe", ".x.wav", "wav", "a.wav.bak",
                           "song.wave", "qelta.ini"})
    AddFile(name);
  std::filesystem::create_directories(chassis + "x.wav");
  dir.Write("chassis/x.wav/inner.wav", SineWav(0.1));
  Open();
  EXPECT_EQ(Listed(), (QStringList{"idle.wav", "Mid.Wav", "REV.WAV"}));
}

// Names are bytes in the system's code page: the chosen one reaches the profile's
// name table and the loader unchanged, even where it is not valid UTF-8.
TEST_F(FilePickerTest, ANameThatIsNotUtf8IsKeptByteForByte) {
  const std::string name = "r\xE9v\xA0"
                           "2.wav";
  AddFile(name);
  Open(4);
  ASSERT_EQ(Files()->count(), 1);
  DoubleClickAt(RowCentre(0));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(g.SoundFileNames[4], name);
  EXPECT_EQ(loaded, std::vector<std::string>{chassis + name});
  EXPECT_TRUE(bank.SlotLoaded(4));
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].second, name);
}

// A file whose name the profile cannot hold is refused, naming the slot and the name;
// the slot, the bank and the picker stay as they were, and another file can be taken.
TEST_F(FilePickerTest, ANameTheProfileCannotHoldIsRefusedAndChangesNothing) {
  for (const std::string name : {"my\"snd.wav", "line\nbreak.wav", "carriage\rreturn.wav"}) {
    SCOPED_TRACE(name);
    host.messages.clear();
    loaded.clear();
    hints.clear();
    AddFile(name);
    AddFile("fine.wav");
    Open(5);
    ASSERT_EQ(Files()->count(), 2);
    const int row = Listed().indexOf("fine.wav") == 0 ? 1 : 0;
    DoubleClickAt(RowCentre(row));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, UnstorableNameMessage(5, name));
    EXPECT_NE(host.messages[0].text.find("Sound 5 names the recording \"" + Printable(name) + "\""), std::string::npos);
    EXPECT_EQ(host.messages[0].icon, Icon::Warning);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(g.SoundFileNames[5], "old5.wav");
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(hints.empty());
    DoubleClick("fine.wav");
    ASSERT_TRUE(Closed());
    EXPECT_EQ(g.SoundFileNames[5], "fine.wav");
    g.SoundFileNames[5] = "old5.wav";
    std::filesystem::remove(chassis + name);
  }
}

// The chosen path has exactly the separators the folder and the name need, also for
// a car whose empty chassis folder leaves two separators at the end.
TEST_F(FilePickerTest, ChosenPathIsFolderSeparatorName) {
  AddFile("idle.wav");
  const std::string folder = dir.Path() + kSep + "chassis";
  for (const std::string& given : {folder + kSep, folder + kSep + kSep, folder}) {
    SCOPED_TRACE(given);
    loaded.clear();
    Open(0, given);
    DoubleClick("idle.wav");
    ASSERT_TRUE(Closed());
    EXPECT_EQ(loaded, std::vector<std::string>{folder + kSep + "idle.wav"});
    EXPECT_TRUE(bank.SlotLoaded(0));
  }
}

TEST_F(FilePickerTest, AMissingFolderShowsAnEmptyListAndCancelReturns) {
  Open(2, dir.Path() + kSep + "gone" + kSep);
  EXPECT_EQ(Files()->count(), 0);
  EXPECT_FALSE(Button("cmdSelect")->isEnabled());
  QTest::keyClick(Files(), Qt::Key_Return);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(editor_shown, 1);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace vornak
