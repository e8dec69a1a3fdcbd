// The Editor's Render…: the real file dialog and progress dialog on the offscreen
// platform, the real loopback render behind them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "editor/preview.h"
#include "gui/render_dialog.h"
#include "loader/catalog.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Acts on the first top-level widget of type T that shows up, as a user would once it
// is on the screen; polls from the event loop that the dialog itself runs.
template <typename T>
void WhenShown(const std::function<void(T*)>& act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) {
        timer->stop();
        timer->deleteLater();
        act(found);
        return;
      }
    }
  });
  timer->start();
}

class RenderDialogTest : public ::testing::Test {
 protected:
  RenderDialogTest() {
    request.gains = BuiltInCrossfadeTable();
    for (int slot = 0; slot < kSlotCount; ++slot) {
      request.params[slot] = {0, 1000, 8000, 100};
      request.sound_paths[slot] =
          dir.Write("rec" + std::to_string(slot) + ".wav",
                    wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 110 + 20 * slot, 22050, 0.3)));
    }
    request.params[2] = {2, 1000, 8000, 90};
    request.from_rpm = 1000;
    request.to_rpm = 8000;
    request.seconds = 1.0;
    request.out_path = "ignored.wav";
  }

  // Answers the file dialog with `name` in the output folder, or cancels it.
  void Choose(const std::string& name) {
    WhenShown<QFileDialog>([this, name](QFileDialog* dialog) {
      if (name.empty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(QString::fromStdString(out.Path() + "/" + name));
      static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.Path())) names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempDir dir, out;
  test::RecordingHost host;
  QWidget parent;
  RenderRequest request;
};

TEST_F(RenderDialogTest, WritesTheChosenFileWithItsExtension) {
  Choose("sweep");
  RunRenderDialog(&parent, request, &host);
  EXPECT_TRUE(host.messages.empty());
  ASSERT_EQ(Written(), std::vector<std::string>{"sweep.wav"});
  SF_INFO info{};
  SNDFILE* file = sf_open((out.Path() + "/sweep.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  sf_close(file);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.frames, 48000);
  EXPECT_FALSE(fs::exists("ignored.wav"));
}

TEST_F(RenderDialogTest, NoFileChosenRendersNothing) {
  Choose("");
  RunRenderDialog(&parent, request, &host);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(Written().empty());
}

TEST_F(RenderDialogTest, ARefusedValueShowsThePreviewsMessageAndLeavesNoFile) {
  request.params[2][kVolume] = -50;  // -10047, below what the bank takes
  Choose("refused.wav");
  RunRenderDialog(&parent, request, &host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], (test::Message{kPreviewProblem, Icon::Warning, kDefaultTitle}));
  EXPECT_TRUE(Written().empty());
}

// An hour of audio takes long enough for the progress dialog to show; its Cancel stops
// the render and leaves nothing behind.
TEST_F(RenderDialogTest, ALongRenderShowsItsProgressAndCanBeCancelled) {
  request.seconds = 3600;
  Choose("long.wav");
  bool shown = false;
  WhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    shown = progress->objectName() == "RenderProgress";
    progress->cancel();
  });
  RunRenderDialog(&parent, request, &host);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace vornak
