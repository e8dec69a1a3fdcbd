// What a preview pass repaints, and that the cheaper drawing of the speed bar and the
// Tach reading looks exactly as the plain widgets would.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollBar>
#include <map>
#include <set>
#include <string>

#include "gui/speed_scroll_bar.h"
#include "pixels.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::LargestDifference;
using test::OneChannel;

// Which widgets were painted, and which asked for their layout to be done again.
struct RepaintLog : QObject {
  std::set<std::string> painted;
  std::map<std::string, int> layouts;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.insert(object->objectName().toStdString());
    if (event->type() == QEvent::LayoutRequest) ++layouts[object->objectName().toStdString()];
    return false;
  }
};

TEST(EditorRepaint, SpeedBarDrawsWhatThePlainScrollBarDraws) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  auto* bar = dynamic_cast<SpeedScrollBar*>(w.Scroll());
  ASSERT_NE(bar, nullptr);
  w.Find<QWidget>("Frame2")->setEnabled(true);  // as Slider Play enables it
  // The same bar as the style draws it, with nothing kept.
  QScrollBar plain(Qt::Horizontal);
  plain.resize(bar->size());
  struct Case {
    const char* name;
    int minimum, maximum, page, value;
    bool enabled;
  };
  const Case cases[] = {
      {"at the low end", 1000, 9000, 1000, 1000, true},
      {"one step in", 1000, 9000, 1000, 1100, true},
      {"in the middle", 1000, 9000, 1000, 5000, true},
      {"one step short of the top", 1000, 9000, 1000, 8900, true},
      {"at the top", 1000, 9000, 1000, 9000, true},
      {"a wide range", 500, 20000, 1000, 12345, true},
      {"a narrow range, a long handle", 4000, 4500, 1000, 4200, true},
      {"disabled", 1000, 9000, 1000, 3000, false},
  };
  int drawn_from_pictures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QScrollBar* b : {static_cast<QScrollBar*>(bar), &plain}) {
      b->setRange(c.minimum, c.maximum);
      b->setPageStep(c.page);
      b->setValue(c.value);
      b->setEnabled(c.enabled);
    }
    ASSERT_EQ(bar->isEnabled(), c.enabled);
    const QImage ours = bar->grab().toImage();
    drawn_from_pictures += bar->LastPaintUsedCache() ? 1 : 0;
    // Drawing a picture of the handle blends once more than drawing it in place.
    EXPECT_LE(LargestDifference(ours, plain.grab().toImage()), 1);
    // The same look again comes from what was kept, and still matches.
    const QImage again = bar->grab().toImage();
    EXPECT_TRUE(bar->LastPaintUsedCache());
    EXPECT_EQ(LargestDifference(again, ours), 0);
  }
  // The pictures are what the bar draws with, not a path no case takes.
  EXPECT_GT(drawn_from_pictures, 0);
}

TEST(EditorRepaint, TachReadingLooksAsALabelWould) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  auto* tach = w.Find<QLabel>("Tach");
  QLabel plain;
  plain.setFont(tach->font());
  plain.setFrameStyle(tach->frameStyle());
  plain.setLineWidth(tach->lineWidth());
  plain.setAlignment(tach->alignment());
  plain.setAutoFillBackground(true);
  plain.setFixedSize(tach->size());
  // A reading that comes back is copied from a picture of it: the pedal's two steps in
  // turn, then the same readings disabled (a picture of the enabled look must not do).
  struct Shown {
    const char* reading;
    bool enabled;
  };
  for (const Shown& shown : std::vector<Shown>{{"  1000", true},
                                               {"  4700", true},
                                               {"  1000", true},
                                               {"  4700", true},
                                               {"  1000", true},
                                               {"  4700", true},
                                               {" 12000", true},
                                               {"  1000", false},
                                               {"  4700", false},
                                               {"  1000", false},
                                               {"  4700", false},
                                               {"  1000", true},
                                               {"", true}}) {
    SCOPED_TRACE(std::string(shown.reading) + (shown.enabled ? "" : ", disabled"));
    tach->setEnabled(shown.enabled);
    plain.setEnabled(shown.enabled);
    tach->setText(shown.reading);
    plain.setText(shown.reading);
    EXPECT_EQ(LargestDifference(tach->grab().toImage(), plain.grab().toImage()), 0);
  }
}

TEST(EditorRepaint, MovingTheSliderRepaintsTheBarTheTachAndTheMapAlone) {
  EditorWorld w(OneChannel());
  ASSERT_TRUE(w.Open());
  w.editor.show();
  RepaintLog log;
  int pass = 0;
  w.host.on_pump = [&] {
    // The first passes settle what starting the preview changed; the moves follow.
    if (pass == 3) qApp->installEventFilter(&log);
    if (pass < 12) {
      w.Scroll()->setValue(1500 + 600 * pass);
    } else {
      qApp->removeEventFilter(&log);
      w.Button("CmdStopPlay")->click();
    }
    QApplication::processEvents();
    ++pass;
  };
  w.Button("CmdSliderPlay")->click();
  EXPECT_TRUE(log.painted.count("HScroll1"));
  EXPECT_TRUE(log.painted.count("RpmMap"));
  std::set<std::string> others = log.painted;
  for (const char* expected : {"HScroll1", "Tach", "RpmMap"}) others.erase(expected);
  EXPECT_TRUE(others.empty()) << "also painted: " << (others.empty() ? "" : *others.begin());
  // A new reading does not lay the window out again.
  EXPECT_EQ(log.layouts["Editor"], 0);
}

}  // namespace
}  // namespace vornak
