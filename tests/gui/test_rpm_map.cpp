// The Editor's RPM map in the real window: it follows the grid and the ENABLE boxes,
// shows what the validation would refuse without a message, names each slot's
// recording, and during a slider preview moves its needle and meters with what the
// mixer sends, redrawing only those.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "editor/rpm_map.h"
#include "gui/rpm_map_widget.h"
#include "platform/numbers.h"
#include "pixels.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::Params;

// A crossfade pair over 4000..6000, a pitched slot, an on-throttle slot and an
// off-throttle one.
SoundParamTable MapParams() {
  SoundParamTable p = Params({0, 1000, 9000, 100});
  p[0] = {2, 1000, 6000, 100};
  p[1] = {2, 4000, 9000, 100};
  p[2] = {2, 2000, 7000, 50};
  p[3] = {3, 1000, 9000, 75};
  p[4] = {6, 3000, 8000, 90};
  return p;
}

RpmMapWidget* Map(EditorWorld& w) { return w.Find<RpmMapWidget>("RpmMap"); }

// The mixer's volume for each slot of a slider pass at `rpm`.
std::array<int32_t, kSlotCount> Expected(const EditorWorld& w, int16_t rpm, int throttle,
                                         const std::array<bool, kSlotCount>& enabled) {
  const MixSettings mix = Mix(w.edited.SoundParams, BuiltInCrossfadeTable(), SliderPassInputs(rpm, throttle, enabled));
  std::array<int32_t, kSlotCount> out{};
  for (int s = 0; s < kSlotCount; ++s) out[s] = mix.by_slot[s].volume;
  return out;
}

TEST(RpmMapWindow, FollowsTheGridAndTheEnableBoxesWithoutMessages) {
  EditorWorld w(MapParams());
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening's own (no pedals attached)
  RpmMapWidget* map = Map(w);
  ASSERT_NE(map, nullptr);
  QPushButton* render = w.Button("CmdRender");
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->text(), QString::fromUtf8("Render\u2026"));

  const GridMap& opened = map->Content();
  EXPECT_EQ(opened.problem, "");
  EXPECT_EQ(opened.values, MapParams());
  EXPECT_EQ(opened.map.low, 1000);
  EXPECT_EQ(opened.map.high, 9000);
  EXPECT_EQ(opened.map.Columns(), map->Columns());
  EXPECT_GT(map->Columns(), 300);  // one column per pixel of the band area
  for (int s = 0; s < kSlotCount; ++s) {
    const std::string name = "tone" + std::to_string(s) + ".wav";
    EXPECT_EQ(map->RecordingName(s).toStdString(), name);
    // Its tooltip adds what a check of the recording finds.
    EXPECT_EQ(map->RecordingDetail(s).toStdString().rfind("22050 Hz, mono, 1.000 s", 0), 0u)
        << map->RecordingDetail(s).toStdString();
    // The hint starts with the file name, whatever follows it.
    EXPECT_EQ(w.Find<QPushButton>("CmdSound_" + std::to_string(s))->toolTip().toStdString().rfind(name, 0), 0u);
  }
  EXPECT_TRUE(render->isEnabled());

  // A box edited: the map is built again from the boxes; SoundParams is untouched.
  w.Box(3, 2)->setText("8500");
  EXPECT_EQ(map->Content().values[2][kMaxRpm], 8500);
  EXPECT_EQ(w.edited.SoundParams[2][kMaxRpm], 7000);
  // Slot 0's VOLUME mirrors into slot 1's hidden box, which the map reads too.
  w.Box(4, 0)->setText("60");
  EXPECT_EQ(map->Content().values[1][kVolume], 60);

  struct Invalid {
    int column, row;
    const char* text;
    const char* problem;
  };
  const Invalid invalid[] = {
      {2, 3, "30000", "Sound 3 Min RPM is less than 0 or more than 20000"},
      {2, 1, "7000", "Snd0's Max RPM must be greater than Snd1's Min RPM."},
      {1, 5, "9", "Sound 5 Type is less than 0 or more than 6"},
  };
  for (const Invalid& c : invalid) {
    SCOPED_TRACE(c.text);
    const QString before = w.Box(c.column, c.row)->text();
    w.Box(c.column, c.row)->setText(c.text);
    EXPECT_EQ(map->Content().problem, c.problem);
    EXPECT_EQ(map->Content().map.Columns(), 0);
    EXPECT_FALSE(render->isEnabled());
    w.Box(c.column, c.row)->setText(before);
    EXPECT_EQ(map->Content().problem, "");
    EXPECT_TRUE(render->isEnabled());
  }
  for (const auto& m : w.host.messages) ADD_FAILURE() << m.text;

  // A clear ENABLE box: the slot is heard where it was, at silence.
  w.Find<QCheckBox>("Check1_3")->click();
  const GridMap& cleared = map->Content();
  EXPECT_FALSE(cleared.enabled[3]);
  for (int column = 0; column < cleared.map.Columns(); column += 50)
    EXPECT_EQ(cleared.map.At(3, kOnThrottle, column).volume, kSilentVolume);
  w.Find<QCheckBox>("Check1_3")->click();
  EXPECT_EQ(map->Content().map.At(3, kOnThrottle, 0).volume, -532);
}

// What the window shows of the map (its backing store, not a fresh paint).
QImage Shown(EditorWorld& w) {
  RpmMapWidget* map = Map(w);
  const QPoint at = map->mapTo(&w.editor, QPoint(0, 0));
  return w.editor.screen()
      ->grabWindow(w.editor.winId(), at.x(), at.y(), map->width(), map->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Whether the window shows the speed axis's tick label of `rpm`: some pixel of its box,
// below the tick mark and outside the needle's label, is not the background.
bool TickLabelShown(EditorWorld& w, int rpm) {
  RpmMapWidget* map = Map(w);
  const QImage shown = Shown(w);
  const QRect box = map->TickLabelBox(rpm).toAlignedRect();
  const QRect needle = map->Previewing() ? map->NeedleLabelRect(map->NeedleRpm()) : QRect();
  const QRgb base = map->palette().color(QPalette::Base).rgb();
  for (int y = box.top() + 1; y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (!needle.contains(x, y) && shown.pixel(x, y) != base) return true;
  return false;
}

TEST(RpmMapWindow, NeedleAndMetersFollowTheSliderPreviewAndRedrawOnlyThemselves) {
  EditorWorld w(MapParams());
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();  // the opening's own (no pedals attached)
  RpmMapWidget* map = Map(w);
  w.Find<QCheckBox>("Check1_2")->click();
  std::array<bool, kSlotCount> enabled{true, true, false, true, true, true, true};
  QApplication::processEvents();
  EXPECT_FALSE(map->Previewing());

  int pass = 0;
  int paints_before = 0;
  bool render_enabled_while_running = true;
  std::vector<std::string> failures;
  auto expect_meters = [&](int16_t rpm, int throttle) {
    EXPECT_TRUE(map->Previewing());
    EXPECT_EQ(map->NeedleRpm(), rpm);
    const auto expected = Expected(w, rpm, throttle, enabled);
    for (int s = 0; s < kSlotCount; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(map->MeterVolume(s), std::optional<int32_t>(expected[s]));
    }
  };
  w.host.on_pump = [&] {
    QApplication::processEvents();
    switch (pass++) {
      case 0:
        render_enabled_while_running = w.Button("CmdRender")->isEnabled();
        w.Scroll()->setValue(4700);
        break;
      case 1:
        expect_meters(4700, kOnThrottle);
        // The needle's "4700" would read as one number with the "5000" beside it.
        EXPECT_TRUE(TickLabelShown(w, 6000));
        EXPECT_FALSE(TickLabelShown(w, 5000));
        paints_before = map->PaintCount();
        break;  // the slider stays still: the next pass changes nothing
      case 2:
        EXPECT_EQ(map->PaintCount(), paints_before);
        w.Scroll()->setValue(6500);
        break;
      case 3: {
        expect_meters(6500, kOnThrottle);
        EXPECT_GT(map->PaintCount(), paints_before);
        // What was redrawn lies within the needle's old and new strips and the meters.
        QRegion allowed = QRegion(map->NeedleRect(4700)) + map->NeedleRect(6500) + map->NeedleAxisRect(4700) +
                          map->NeedleAxisRect(6500);
        for (int s = 0; s < kSlotCount; ++s) allowed += map->MeterRect(s);
        EXPECT_TRUE((map->LastPaintRegion() - allowed).isEmpty());
        EXPECT_FALSE(map->LastPaintRegion().contains(map->BandRect(3, kOffThrottle).topLeft() + QPoint(5, 5)));
        EXPECT_TRUE(TickLabelShown(w, 5000));  // back once the needle moved on
        // What the window shows after the strips were redrawn is the whole map drawn
        // afresh: the needle left no trace where it was.
        const QImage shown = Shown(w);
        // (The hatch's gradient, drawn in a strip, may round one step off.)
        EXPECT_LE(test::LargestDifference(shown, map->grab().toImage().convertToFormat(QImage::Format_RGB32)), 1);
        w.Find<QRadioButton>("OptThrottle_1")->click();
        break;
      }
      case 4:
        expect_meters(6500, kOffThrottle);
        w.Button("CmdStopPlay")->click();
        break;
      default:
        break;
    }
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_GE(pass, 5);
  EXPECT_FALSE(render_enabled_while_running);
  EXPECT_FALSE(map->Previewing());
  for (int s = 0; s < kSlotCount; ++s) EXPECT_FALSE(map->MeterVolume(s).has_value());
  EXPECT_TRUE(w.Button("CmdRender")->isEnabled());
  for (const auto& m : w.host.messages) ADD_FAILURE() << m.text;
}

// A pedal held between two speed steps moves the needle back and forth, and the meters
// with it: the map keeps pictures of what it drew at each, and what the window shows
// must stay what one paint of the whole map draws, also once the pictures are reused,
// after a jump away and back, and after the map itself changed under them (the A/B
// switch shows the other setting's bands).
TEST(RpmMapWindow, ASpeedComeBackToShowsWhatTheWholeMapDraws) {
  EditorWorld w(MapParams());
  ASSERT_TRUE(w.Open());
  w.host.messages.clear();
  RpmMapWidget* map = Map(w);
  // B: the on-throttle slot quieter, so its band and meter differ from A's.
  w.Button("CopyAToB")->click();
  w.Button("ABSwitch")->click();
  w.Box(kVolumeColumn, 3)->setText(NumberText(20).c_str());
  w.Button("ABSwitch")->click();
  ASSERT_EQ(w.Button("ABSwitch")->text(), "A");
  // Within the crossfade: the pair's meters change between the two speeds too.
  const std::array<bool, kSlotCount> all{true, true, true, true, true, true, true};
  ASSERT_NE(Expected(w, 5000, kOnThrottle, all), Expected(w, 5200, kOnThrottle, all));

  struct Step {
    int rpm;
    bool switch_ab;
  };
  const std::vector<Step> steps = {{5000, false}, {5200, false}, {5000, false}, {5200, false}, {5000, false},
                                   {5200, false}, {2000, false}, {5000, false}, {5200, false}, {5000, true},
                                   {5200, false}, {5000, false}, {5200, true},  {5000, false}};
  size_t pass = 0;
  std::vector<std::string> seen;
  w.host.on_pump = [&] {
    QApplication::processEvents();
    if (pass > 0 && pass <= steps.size()) {
      const Step& done = steps[pass - 1];
      const QImage shown = Shown(w);
      const QImage whole = map->DrawnWhole().convertToFormat(QImage::Format_RGB32);
      const int difference = test::LargestDifference(shown, whole);
      if (map->NeedleRpm() != done.rpm || difference > 1)
        seen.push_back("after " + std::to_string(pass) + " (" + std::to_string(done.rpm) +
                       "): needle at " + std::to_string(map->NeedleRpm()) + ", differs by " +
                       std::to_string(difference));
    }
    if (pass < steps.size()) {
      if (steps[pass].switch_ab) w.Button("ABSwitch")->click();
      w.Scroll()->setValue(steps[pass].rpm);
    } else {
      w.Button("CmdStopPlay")->click();
    }
    ++pass;
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_GT(pass, steps.size());
  EXPECT_TRUE(seen.empty()) << seen.front();
  for (const auto& m : w.host.messages) ADD_FAILURE() << m.text;
}

}  // namespace
}  // namespace vornak
