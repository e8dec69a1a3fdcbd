// The sound file picker describes the highlighted recording: its facts, and a seam that
// clicks or a clipped waveform, before the user chooses it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "gui/file_picker.h"
#include "gui/file_picker_window.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

// Writes four recordings into a temporary folder, opens the picker on it and reads the label
// FileCheck as the highlight moves down the list. The files differ in what the label must say: a
// loop that joins, a jump at the seam, a clipped waveform and a file that cannot be played. Open
// has to run first, since it sets the window that the test searches and the destructor deletes.
class PickerCheckTest : public ::testing::Test {
 protected:
  PickerCheckTest() : bank(host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open()); }) {
    bank.InitSoundBank();
    folder = dir.Path() + kSep;
    const auto loop = [&](const char* name, double cycles, double amplitude) {
      dir.Write(name, wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, cycles, 22050, amplitude)));
    };
    // In 22050 frames, 220 whole cycles end where they began, so the loop joins; 220.25 cycles
    // stop a quarter cycle later, near the peak, so the return to the start is a jump of about
    // 0.5. An amplitude of 1.6 exceeds full scale, but its whole cycles still join.
    loop("a_seamless.wav", 220, 0.5);
    loop("b_jump.wav", 220.25, 0.5);
    loop("c_clipped.wav", 220, 1.6);
    dir.Write("d_damaged.wav", "RIFF, but nothing more");
  }
  // This body runs before the members are destroyed, so the window goes while the setting, bank
  // and host it was opened with still exist.
  ~PickerCheckTest() override {
    if (window) delete window;
  }

  QLabel* Open() {
    PickerHooks hooks;
    OpenFilePicker(g, bank, host, folder, 2, hooks);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FrmFileManager" && w->isVisible()) window = qobject_cast<FilePickerWindow*>(w);
    return window ? window->findChild<QLabel*>("FileCheck") : nullptr;
  }

  test::RecordingHost host;
  SoundBank bank;
  ChassisSetting g;
  test::TempDir dir;
  std::string folder;
  FilePickerWindow* window = nullptr;
};

TEST_F(PickerCheckTest, TheHighlightedFileIsDescribedUnderTheList) {
  QLabel* check = Open();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->text().isEmpty()) << "nothing is highlighted when the picker opens";
  auto* files = window->findChild<QListWidget*>("filList");
  ASSERT_EQ(files->count(), 4);

  struct Row {
    const char* name;
    std::vector<const char*> shown, not_shown;
  };
  // Rows stand in list order, because each Down moves one file on. An amplitude of 0.5 peaks at 20
  // * log10(0.5) = -6.02 dB, shown as -6.0.
  const Row rows[] = {
      {"a_seamless.wav", {"22050 Hz", "mono", "1.000 s", "peak -6.0 dBFS"}, {"seam clicks", "clips"}},
      {"b_jump.wav", {"seam clicks"}, {"clips"}},
      {"c_clipped.wav", {"clips", "at full scale"}, {"seam clicks"}},
      {"d_damaged.wav", {"Cannot be played", "d_damaged.wav"}, {}},
  };
  // The arrow keys move the highlight, as a user would go down the list.
  files->setFocus();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTest::keyClick(files, Qt::Key_Down);
    ASSERT_EQ(files->currentItem()->text().toStdString(), row.name);
    const std::string text = check->text().toStdString();
    for (const char* part : row.shown) EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    for (const char* part : row.not_shown) EXPECT_EQ(text.find(part), std::string::npos) << part << " in: " << text;
  }
  EXPECT_TRUE(host.messages.empty()) << "describing a file shows no message, also for a damaged one";
}

}  // namespace
}  // namespace vornak
