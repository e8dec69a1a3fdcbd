// The sound file picker describes the highlighted recording: its facts, and a seam that
// clicks or a clipped waveform, before the user chooses it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cmath>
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

// Steps the picker's highlight through seven recordings, good and faulty, and compares the text of
// its FileCheck label with what each file holds. The fixture writes the files before a picker
// opens; Open then shows the window on that folder for slot 2 and hands back the label. The test
// goes down the list by arrow key, so the letter prefixes of the names have to keep the files in
// the order of the expected rows. The row it ends on is then loaded into the bank, whose messages
// land in the same recording host as the picker's.
class PickerCheckTest : public ::testing::Test {
 protected:
  PickerCheckTest() : bank(host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open()); }) {
    bank.InitSoundBank();
    folder = dir.Path() + kSep;
    // One second each. 220 whole cycles end where they began, while 220.25 stop a quarter cycle
    // on, near the peak, and jump back to zero at the seam. An amplitude of 1.6 is past full
    // scale.
    const auto loop = [&](const char* name, double cycles, double amplitude) {
      dir.Write(name, wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, cycles, 22050, amplitude)));
    };
    loop("a_seamless.wav", 220, 0.5);
    loop("b_jump.wav", 220.25, 0.5);
    loop("c_clipped.wav", 220, 1.6);
    dir.Write("d_damaged.wav", "RIFF, but nothing more");
    // An AIFF file cut inside its format chunk; a recording whose writer never filled in
    // its data size; a float recording with a NaN and a sample at +100.0.
    std::string aiff = "FORM";
    // The explicit length keeps the zero bytes, at which a C string would end. COMM declares 0x12
    // = 18 bytes and two follow, which gives "after 2 of its 18 bytes" below.
    aiff += std::string("\0\0\x10\0AIFFCOMM\0\0\0\x12\0\x01", 18);
    dir.Write("e_cut_aiff.wav", aiff);
    const std::string pcm = wav::Encode(wav::Encoding::Pcm16, wav::Sine(22050, 220, 22050, 0.5));
    dir.Write("f_unset.wav",
              wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050)), wav::DataChunk(pcm, 0)}));
    std::vector<double> damaged = wav::Sine(22050, 220, 22050, 0.5);
    damaged[100] = NAN;
    // 20 * log10(100) is the +40.0 dBFS expected below; the NaN has no level and is counted apart.
    damaged[200] = 100.0;
    dir.Write("g_damaged_float.wav", wav::Recording(wav::Encoding::Float32, 1, 22050, damaged));
  }
  // Runs before the members are destroyed, so the window goes while the bank, host and setting it
  // was opened with still exist.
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

  // Has to stay above the bank, which is constructed with it and must be destroyed first.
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
  ASSERT_EQ(files->count(), 7);

  struct Row {
    const char* name;
    std::vector<const char*> shown, not_shown;
  };
  const Row rows[] = {
      {"a_seamless.wav", {"22050 Hz", "mono", "1.000 s", "peak -6.0 dBFS"}, {"seam clicks", "clips"}},
      {"b_jump.wav", {"seam clicks"}, {"clips"}},
      {"c_clipped.wav", {"clips", "at full scale"}, {"seam clicks"}},
      {"d_damaged.wav", {"Cannot be played", "d_damaged.wav"}, {}},
      {"e_cut_aiff.wav",
       {"Cannot be played", "the file ends inside its COMM chunk (the sample format), after 2 of its 18 bytes"},
       {"Unspecified"}},
      {"f_unset.wav", {"1.000 s", "peak -6.0 dBFS", "never came back to fill in its sizes"}, {"clips", "seam clicks"}},
      {"g_damaged_float.wav",
       {"peak +40.0 dBFS", "beyond full scale (1 sample); not finite (1 sample)", "play as silence"},
       {"clips", "seam clicks"}},
  };
  // The arrow keys move the highlight, as a user would go down the list.
  files->setFocus();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Nothing is current at first, so the first Down lands on the top row and seven presses visit
    // the seven files.
    QTest::keyClick(files, Qt::Key_Down);
    ASSERT_EQ(files->currentItem()->text().toStdString(), row.name);
    const std::string text = check->text().toStdString();
    for (const char* part : row.shown) EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    for (const char* part : row.not_shown) EXPECT_EQ(text.find(part), std::string::npos) << part << " in: " << text;
  }
  EXPECT_TRUE(host.messages.empty()) << "describing a file shows no message, also for a damaged one";

  // Chosen, the damaged float recording loads, its damaged samples as silence.
  auto* select = window->findChild<QPushButton*>("cmdSelect");
  ASSERT_TRUE(select && select->isEnabled());
  QTest::mouseClick(select, Qt::LeftButton);
  EXPECT_TRUE(bank.SlotLoaded(2));
  EXPECT_TRUE(host.messages.empty()) << host.messages.front().text;
}

}  // namespace
}  // namespace vornak
