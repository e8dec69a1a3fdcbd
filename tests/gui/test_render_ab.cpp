// Render… with two settings: the real choice, file and progress dialogs on the offscreen
// platform and the real loopback render behind them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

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

// Two settings of one sweep whose only heard slot plays a tone, B's at half A's
// amplitude: 6.02 dB quieter.
struct RenderAbTest : ::testing::Test {
  // Slot 2 alone differs in sound between the two requests, as the other files are silent in both,
  // so a difference in loudness can only come from its amplitude. The output path is left unset
  // because the file dialog supplies it.
  RenderAbTest() {
    for (const auto& [name, amplitude] : {std::pair{"A", 0.4}, std::pair{"B", 0.2}}) {
      RenderRequest r;
      r.gains = BuiltInCrossfadeTable();
      for (int slot = 0; slot < kSlotCount; ++slot) {
        r.params[slot] = {0, 1000, 8000, 100};
        r.sound_paths[slot] = dir.Write(
            std::string(name) + std::to_string(slot) + ".wav",
            wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 441, 22050, slot == 2 ? amplitude : 0.0)));
      }
      r.params[2] = {2, 1000, 8000, 100};
      r.from_rpm = 1000;
      r.to_rpm = 8000;
      r.seconds = 2.0;
      renders.push_back({name, r});
    }
  }
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.Path())) names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, and the expected names are compared as a
    // sorted list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Recordings and results are kept apart, so Written sees only what a render made and the output
  // can be emptied between cases without losing the inputs.
  test::TempDir dir, out;
  test::RecordingHost host;
  QWidget parent;
  std::vector<NamedRender> renders;
};

TEST_F(RenderAbTest, WritesTheChosenSettingsEachNamedAfterItWithItsLoudness) {
  struct Case {
    const char* choice;  // in the dialog; empty: cancelled
    std::vector<std::string> files;
    std::vector<std::string> settings;  // in the summary, in order
  };
  const Case cases[] = {
      {"A and B", {"sweep A.wav", "sweep B.wav"}, {"A", "B"}},
      {"B", {"sweep.wav"}, {"B"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // Otherwise "sweep A.wav" from the first case would still be listed in the second.
    for (const auto& f : fs::directory_iterator(out.Path())) fs::remove(f.path());
    host.messages.clear();
    const std::string choice = c.choice;
    // Both answers must be in place before RunRenderDialog, which does not return until its
    // dialogs are done.
    const DialogAnswer<QInputDialog> which(
        "the question which setting to render",
        [choice](QInputDialog& dialog) {
          if (choice.empty()) return dialog.reject();
          dialog.setTextValue(QString::fromStdString(choice));
          dialog.accept();
        },
        "RenderWhich");
    // Stays empty for the cancelled case, where no file dialog is due.
    std::optional<DialogAnswer<QFileDialog>> file;
    if (!choice.empty())
      file.emplace("the file dialog", [this](QFileDialog& dialog) {
        test::AnswerWithPath(dialog, QString::fromStdString(out.Path() + "/sweep.wav"));
      });
    RunRenderDialog(&parent, renders, &host);
    EXPECT_EQ(Written(), c.files);
    if (c.files.empty()) {
      EXPECT_TRUE(host.messages.empty());
      continue;
    }
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& summary = host.messages[0].text;
    std::vector<double> lufs;
    // Captures setting, file name and loudness, as in "A: sweep A.wav, -14.2 LUFS".
    const std::regex line(R"(([AB]): ([^,\n]+), (-?[0-9.]+) LUFS)");
    std::vector<std::string> settings;
    for (std::sregex_iterator it(summary.begin(), summary.end(), line), end; it != end; ++it) {
      settings.push_back((*it)[1]);
      lufs.push_back(std::stod((*it)[3]));
    }
    EXPECT_EQ(settings, c.settings) << summary;
    // Only the first case yields two values. A comes first and is the louder, so the difference is
    // positive, about 6.02.
    if (lufs.size() == 2) {
      EXPECT_NEAR(lufs[0] - lufs[1], 20 * std::log10(2.0), 0.11) << summary;
    }
  }
}

// Only the last dot starts the suffix, so "my.take.wav" keeps its first one; with no suffix the
// setting goes at the end.
TEST(SettingFileName, PutsTheSettingBeforeTheSuffix) {
  EXPECT_EQ(SettingFileName("/out/sweep.wav", "A"), "/out/sweep A.wav");
  EXPECT_EQ(SettingFileName("/out/my.take.wav", "B"), "/out/my.take B.wav");
  EXPECT_EQ(SettingFileName("/out/sweep", "B"), "/out/sweep B");
}

}  // namespace
}  // namespace vornak
