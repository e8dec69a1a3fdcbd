// The Editor's preparation of recordings as a user meets it: the real window offscreen,
// the program's own back ends (the engine speed estimate, the loudness measure, tune and
// loop), a car whose recordings hold engines of known speeds, and the cylinder count
// asked through the real dialog.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QSpinBox>
#include <filesystem>

#include "loader/car_engine.h"
#include "dialog_answer.h"
#include "engine_synth.h"
#include "gui/rpm_map_widget.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::DialogAnswer;
using test::EditorWorld;

// On throttle a crossfade pair at 2500 and 4500 rpm and a band above at 7000; off
// throttle 3000 and 6500; an always-heard whine. Four cylinders; the grid's bands are
// today's guesses.
constexpr const std::array<double, kSlotCount>& kRpm = test::kKnownCarRpm;

struct EditorPrepare : ::testing::Test {
  EditorPrepare() : w(test::KnownCarGuessedGrid()) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      test::EngineSynth synth;
      synth.rpm = kRpm[slot];
      synth.cylinders = 4;
      synth.rate = 22050;
      synth.seconds = 2.0;
      synth.level = 0.1 + 0.1 * slot;  // louder slot by slot: levels to propose
      synth.seed = static_cast<uint32_t>(slot + 1);
      const std::vector<float> x = synth.Samples();
      w.dir.Write(w.ChassisDir().substr(w.dir.Path().size() + 1) + "tone" + std::to_string(slot) + ".wav",
                  wav::Recording(wav::Encoding::Pcm16, 1, 22050, std::vector<double>(x.begin(), x.end())));
    }
  }
  std::array<std::array<std::string, kSlotCount>, 4> Boxes() {
    std::array<std::array<std::string, kSlotCount>, 4> boxes;
    for (int c = 1; c <= 4; ++c)
      for (int r = 0; r < kSlotCount; ++r) boxes[c - 1][r] = w.BoxText(c, r);
    return boxes;
  }
  std::string Label(const std::string& name) { return w.Find<QLabel>(name)->text().toStdString(); }
  RpmMapWidget& Map() { return *w.Find<RpmMapWidget>("RpmMap"); }
  EditorWorld w;
};

TEST_F(EditorPrepare, BandsProposedFromTheRecordingsAreShownAcceptedAndUndone) {
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening says no pedal is attached
  const auto today = Boxes();
  // The speed is shown beside each slot once the count is known; asked once per car.
  EXPECT_EQ(Label("LabelCylinders"), "Cylinders: not set");
  {
    const DialogAnswer<QInputDialog> count("the cylinder count", [](QInputDialog& d) {
      d.setIntValue(4);
      d.accept();
    });
    w.Button("CmdProposeBands")->click();
  }
  EXPECT_EQ(ReadCylinderCount(w.ChassisDir()), 4) << "remembered beside the car's recordings";
  EXPECT_EQ(Label("LabelCylinders"), "Cylinders: 4");
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    const RecordingFacts& f = w.editor.Core().Prep().Facts()[static_cast<size_t>(slot)];
    ASSERT_TRUE(f.speed.rpm);
    EXPECT_NEAR(*f.speed.rpm, kRpm[slot], kRpm[slot] * 0.005);
    EXPECT_NE(Label("LabelSpeed_" + std::to_string(slot)).find("rpm"), std::string::npos);
  }
  // Proposed: on the map over today's bands, the grid untouched.
  EXPECT_EQ(Boxes(), today);
  ASSERT_TRUE(Map().ProposalContent());
  const BandProposal proposal = *w.editor.Core().Prep().View().bands;
  EXPECT_EQ(Map().ProposalContent()->values, proposal.values);
  EXPECT_NE(Label("PrepStatus").find("Bands proposed for 6 slots within 30 %"), std::string::npos)
      << Label("PrepStatus");
  EXPECT_TRUE(w.Button("CmdAcceptBands")->isEnabled());
  EXPECT_FALSE(w.Button("CmdUndo")->isEnabled());
  // Accepted: the grid holds the bands, the map's outline is gone, nothing else moved.
  w.Button("CmdAcceptBands")->click();
  EXPECT_EQ(w.host.messages, std::vector<test::Message>{});
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(w.BoxText(kMinRpmColumn, slot), NumberText(proposal.values[slot][kMinRpm]));
    EXPECT_EQ(w.BoxText(kMaxRpmColumn, slot), NumberText(proposal.values[slot][kMaxRpm]));
    EXPECT_EQ(w.BoxText(kVolumeColumn, slot), today[kVolumeColumn - 1][slot]);
  }
  EXPECT_NE(w.BoxText(kMinRpmColumn, 0), today[kMinRpmColumn - 1][0]);
  EXPECT_FALSE(Map().ProposalContent());
  EXPECT_EQ(w.editor.Core().GridProblem(), "") << "what is accepted passes the grid's validation";
  // Undone: today's grid back, as the map shows it.
  ASSERT_TRUE(w.Button("CmdUndo")->isEnabled());
  w.Button("CmdUndo")->click();
  EXPECT_EQ(Boxes(), today);
  EXPECT_FALSE(w.Button("CmdUndo")->isEnabled());
  EXPECT_EQ(Map().Content().values, w.editor.Core().GridValues().value());
  // A narrower limit is the user's: fewer slots meet, each band narrower.
  w.Find<QSpinBox>("SpinPitchLimit")->setValue(10);
  w.Button("CmdProposeBands")->click();
  EXPECT_NE(Label("PrepStatus").find("within 10 %"), std::string::npos) << Label("PrepStatus");
  EXPECT_EQ(w.editor.Core().Prep().View().bands->limit, 0.1);
}

TEST_F(EditorPrepare, LevelsProposedFromLoudnessShowTheirStepAndAreOneUndoableAction) {
  WriteCylinderCount(w.ChassisDir(), 4);
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening says no pedal is attached
  const auto today = Boxes();
  w.Button("CmdProposeLevels")->click();
  const LevelProposal& levels = *w.editor.Core().Prep().View().levels;
  ASSERT_TRUE(levels.target_lufs);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_TRUE(levels.by_slot[slot].proposed);
    EXPECT_EQ(Label("LabelStep_" + std::to_string(slot)), DecibelStepText(levels.by_slot[slot].step_db));
    EXPECT_NE(Label("LabelStep_" + std::to_string(slot)).find("dB"), std::string::npos);
  }
  EXPECT_EQ(Boxes(), today);
  const SoundParamTable proposed = levels.values;
  w.Button("CmdAcceptLevels")->click();
  for (int slot = 0; slot < kSlotCount; ++slot)
    EXPECT_EQ(w.BoxText(kVolumeColumn, slot), NumberText(proposed[slot][kVolume])) << slot;
  EXPECT_EQ(w.BoxText(kMinRpmColumn, 3), today[kMinRpmColumn - 1][3]);
  EXPECT_EQ(Label("LabelStep_0"), "") << "nothing proposed once accepted";
  w.Button("CmdUndo")->click();
  EXPECT_EQ(Boxes(), today) << "slot 1's hidden volume box too";
}

TEST_F(EditorPrepare, AProposalThatWouldNotValidateIsRefusedWithTheGridsMessage) {
  WriteCylinderCount(w.ChassisDir(), 4);
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening says no pedal is attached
  // A box the proposal does not write, invalid.
  w.Box(kVolumeColumn, 4)->setText("300");
  w.Button("CmdProposeBands")->click();
  const auto before = Boxes();
  w.Button("CmdAcceptBands")->click();
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].text, "Sound 4 Volume is less than 0 or more than 100");
  EXPECT_EQ(w.host.messages[0].title, kInvalidEntryTitle);
  EXPECT_EQ(Boxes(), before);
  EXPECT_FALSE(w.Button("CmdUndo")->isEnabled());
  // The proposal stays for the grid it was made for; an edit of the grid drops it.
  EXPECT_TRUE(w.Button("CmdAcceptBands")->isEnabled());
  w.Box(kVolumeColumn, 4)->setText("60");
  EXPECT_FALSE(w.Button("CmdAcceptBands")->isEnabled());
  EXPECT_FALSE(Map().ProposalContent());
}

TEST_F(EditorPrepare, TuneAndLoopWriteANewRecordingBesideTheOldAndPointTheSlotAtItUndoably) {
  WriteCylinderCount(w.ChassisDir(), 4);
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening says no pedal is attached
  const std::string original = w.edited.SoundFileNames[2];
  const std::string original_bytes = ReadFileBytes(w.ChassisDir() + original);
  w.Button("CmdTune_2")->click();
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_NE(w.host.messages[0].text.find("Tuned for 7000 rpm"), std::string::npos) << w.host.messages[0].text;
  EXPECT_EQ(w.edited.SoundFileNames[2], "tone2-tuned.wav");
  EXPECT_TRUE(FileExists(w.ChassisDir() + "tone2-tuned.wav"));
  EXPECT_EQ(ReadFileBytes(w.ChassisDir() + original), original_bytes) << "the original is never changed";
  EXPECT_TRUE(w.Button("CmdSound_2")->toolTip().startsWith("tone2-tuned.wav\n28583 Hz"))
      << w.Button("CmdSound_2")->toolTip().toStdString();
  w.host.messages.clear();
  w.Button("CmdLoop_2")->click();
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_NE(w.host.messages[0].text.find("engine cycles"), std::string::npos) << w.host.messages[0].text;
  EXPECT_EQ(w.edited.SoundFileNames[2], "tone2-tuned-loop.wav");
  // Each is undone in turn.
  w.Button("CmdUndo")->click();
  EXPECT_EQ(w.edited.SoundFileNames[2], "tone2-tuned.wav");
  w.Button("CmdUndo")->click();
  EXPECT_EQ(w.edited.SoundFileNames[2], original);
  EXPECT_TRUE(w.Button("CmdSound_2")->toolTip().startsWith(QString::fromStdString(original + "\n22050 Hz")));
  // Done hands the named recordings to the Loader, as the picker's choice is.
  w.Button("CmdTune_2")->click();
  w.host.messages.clear();
  w.Button("CmdDone")->click();
  EXPECT_EQ(w.chassis.SoundFileNames[2], "tone2-tuned.wav");
}

}  // namespace
}  // namespace vornak
