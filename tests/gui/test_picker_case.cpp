// The sound file picker on a chassis folder copied from Windows, whose folders and
// files are in other cases than the catalog's: it lists the real folder and its choice
// loads the real file, through the real window and the OpenAL Soft loopback mixer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "audio/sound_bank.h"
#include "same_path.h"
#include "backends/openal_device.h"
#include "gui/file_picker.h"
#include "gui/file_picker_window.h"
#include "path_noting_device.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

using test::PathNotingDevice;

TEST(PickerCase, ListsTheRealFolderAndItsChoiceLoadsTheRealName) {
  test::TempDir dir;
  test::RecordingHost host;
  ChassisSetting g;
  std::vector<std::string> loaded;
  SoundBank bank(host, [&]() -> std::unique_ptr<AudioDevice> { return std::make_unique<PathNotingDevice>(loaded); });
  bank.InitSoundBank();
  const std::string wav = wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 440, 22050, 0.3));
  dir.Write("Sound/QELTA/Ostara67/Arlet/A.WAV", wav);
  dir.Write("Sound/QELTA/Ostara67/Arlet/b.wav", wav);
  const std::string real = dir.Path() + "/Sound/QELTA/Ostara67/Arlet/";

  PickerHooks hooks;
  std::vector<std::string> hints;
  hooks.SetHint = [&](int16_t, const std::string& hint) { hints.push_back(hint); };
  // Handed over as the editor builds it: the catalog's spelling, with a separator.
  OpenFilePicker(g, bank, host, dir.Path() + "/sound/Qelta/OSTARA67/arlet/", 3, hooks);
  QPointer<FilePickerWindow> window;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FrmFileManager" && w->isVisible()) window = qobject_cast<FilePickerWindow*>(w);
  ASSERT_TRUE(window);

  auto* files = window->findChild<QListWidget*>("filList");
  QStringList listed;
  for (int i = 0; i < files->count(); ++i) listed << files->item(i)->text();
  EXPECT_EQ(listed, QStringList({"A.WAV", "b.wav"}));
  // The folder tree ends at the real chassis folder.
  auto* folders = window->findChild<QListWidget*>("dirList");
  ASSERT_TRUE(folders->currentItem());
  EXPECT_EQ(folders->currentItem()->text().trimmed(), "Arlet");

  const auto found = files->findItems("A.WAV", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(found[0]).center());
  QTest::mouseClick(window->findChild<QPushButton*>("cmdSelect"), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(g.SoundFileNames[3], "A.WAV");
  ASSERT_FALSE(loaded.empty());
  EXPECT_TRUE(test::SamePath(loaded.back(), real + "A.WAV"));
  EXPECT_EQ(hints, std::vector<std::string>{"A.WAV"});
  EXPECT_TRUE(host.messages.empty()) << host.messages.front().text;
}

}  // namespace
}  // namespace vornak
