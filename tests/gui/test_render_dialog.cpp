// The Editor's Render…: the real file dialog and progress dialog on the offscreen
// platform, the real loopback render behind them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "editor/preview.h"
#include "gui/render_dialog.h"
#include "loader/catalog.h"
#include "dialog_answer.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using test::DialogAnswer;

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

  // Answers the file dialog with `name` in the output folder (the limiter box ticked or
  // not), or cancels it, while what it returns lives.
  [[nodiscard]] DialogAnswer<QFileDialog> Choose(const std::string& name, bool limiter = false) {
    return DialogAnswer<QFileDialog>("the file dialog", [this, name, limiter, first = true](QFileDialog& dialog) mutable {
      if (name.empty()) return dialog.reject();
      auto* box = dialog.findChild<QCheckBox*>("RenderLimiter");
      ASSERT_TRUE(box);
      if (first) {
        EXPECT_FALSE(box->isChecked()) << "off unless asked";
      }
      first = false;
      box->setChecked(limiter);
      test::AnswerWithPath(dialog, QString::fromStdString(out.Path() + "/" + name));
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

// A one-second sweep ends before the progress dialog would show: a message says the
// file was written, with its peak.
TEST_F(RenderDialogTest, WritesTheChosenFileWithItsExtensionAndSaysSo) {
  const auto answer = Choose("sweep");
  RunRenderDialog(&parent, request, &host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].icon, Icon::Information);
  EXPECT_EQ(host.messages[0].text.rfind("Rendered sweep.wav.\nPeak -", 0), 0u) << host.messages[0].text;
  EXPECT_NE(host.messages[0].text.find(" dBFS, no sample clipped."), std::string::npos) << host.messages[0].text;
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

// Seven loud slots sum past full scale: the message counts what clipped, and the
// dialog's limiter box holds it as Slider Play's output would.
TEST_F(RenderDialogTest, TheMessageCountsClippedSamplesAndTheLimiterBoxHoldsThem) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    request.params[slot] = {2, 1000, 8000, 100};
    request.sound_paths[slot] =
        dir.Write("loud" + std::to_string(slot) + ".wav",
                  wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 110 + 20 * slot, 22050, 0.4)));
  }
  const struct {
    bool limiter;
    const char* says;
  } cases[] = {
      {false, "clipped, by up to "},
      {true, "no sample clipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limiter ? "limiter on" : "limiter off");
    host.messages.clear();
    const std::string name = c.limiter ? "held.wav" : "clipped.wav";
    const auto answer = Choose(name, c.limiter);
    RunRenderDialog(&parent, request, &host);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& text = host.messages[0].text;
    EXPECT_EQ(text.rfind("Rendered " + name + ".\nPeak 0.0 dBFS, ", 0), 0u) << text;
    if (!c.limiter) {
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    } else {
      // OpenAL Soft holds a float mix at 1.0, one step above the largest 16-bit code.
      EXPECT_TRUE(text.find(c.says) != std::string::npos ||
                  text.find("by up to 1 step of 16 bits") != std::string::npos)
          << text;
    }
  }
}

TEST_F(RenderDialogTest, NoFileChosenRendersNothing) {
  const auto answer = Choose("");
  RunRenderDialog(&parent, request, &host);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(Written().empty());
}

TEST_F(RenderDialogTest, ARefusedValueShowsThePreviewsMessageAndLeavesNoFile) {
  request.params[2][kVolume] = -50;  // -10047, below what the bank takes
  const auto answer = Choose("refused.wav");
  RunRenderDialog(&parent, request, &host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], (test::Message{kPreviewProblem, Icon::Warning, kDefaultTitle}));
  EXPECT_TRUE(Written().empty());
}

// An hour of audio takes long enough for the progress dialog to show; its Cancel stops
// the render and leaves nothing behind.
TEST_F(RenderDialogTest, ALongRenderShowsItsProgressAndCanBeCancelled) {
  request.seconds = 3600;
  const auto answer = Choose("long.wav");
  const DialogAnswer<QProgressDialog> cancel(
      "the render's progress dialog", [](QProgressDialog& progress) { progress.cancel(); }, "RenderProgress");
  RunRenderDialog(&parent, request, &host);
  EXPECT_TRUE(cancel.Shown());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace vornak
