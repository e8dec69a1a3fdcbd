#include "gui/speed_scroll_bar.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace vornak {

// Draws a scroll bar from pictures kept while its look stays the same: the bar without
// its handle and end arrows, the handle, and the arrows. The style draws the groove's long translucent
// lines, and the handle's outline, pixel by pixel and hands each batch of pixels to Qt's
// thread pool: on every move of the handle that cost more than all the rest of a preview
// pass. The pictures are used only where they draw what the style draws whole (to within
// a rounding step of the blending), at the handle's place and at both ends of its
// travel, and only when the bar covers every pixel it owns, so that nothing behind it
// shows through.
class CachingScrollBarStyle : public QProxyStyle {
 public:
  explicit CachingScrollBarStyle(const QString& key) : QProxyStyle(key) {}

  // Whether the last bar drawn covered all its pixels.
  bool Opaque() const { return m_last_opaque; }
  bool LastPaintUsedCache() const { return m_last_used_cache; }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    m_last_used_cache = false;
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->subControls != SC_All || bar->rect.isEmpty()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    const Pictures& pictures = Find(*bar, widget, dpr);
    m_last_opaque = pictures.usable;
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (!pictures.usable || handle.size() != pictures.handle_size) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    painter->drawPixmap(bar->rect.topLeft(), pictures.under);
    painter->drawPixmap(handle.topLeft() - QPoint(kMargin, kMargin), pictures.handle);
    for (const auto& [where, picture] : pictures.ends) painter->drawPixmap(where, picture);
    m_last_used_cache = true;
  }

 private:
  // The style draws the handle's outline just outside the handle's own rectangle, and
  // the ends' arrows over the handle where they meet: the pictures are taken with a
  // margin and laid down in the style's order.
  static constexpr int kMargin = 2;
  static constexpr SubControls kEnds = SubControls(SC_ScrollBarAddLine) | SubControls(SC_ScrollBarSubLine);

  // Everything the bar's look may depend on besides the handle's place. The ends'
  // arrows may look disabled at the range's ends, so whether the value is at one is too.
  using Key = std::tuple<QSize, qreal, int, int, int, qint64, bool, int, int, int, bool, bool>;
  struct Pictures {
    Key key;
    QPixmap under;   // the bar without its handle and ends
    QPixmap handle;  // with the margin
    std::vector<std::pair<QPoint, QPixmap>> ends;
    QSize handle_size;
    bool usable = false;
  };

  // A few looks are kept: a drag to the ends and back, a hover, the focus.
  const Pictures& Find(const QStyleOptionSlider& bar, const QWidget* widget, qreal dpr) const {
    const Key key = KeyOf(bar, dpr);
    for (const Pictures& pictures : m_cache)
      if (pictures.key == key) return pictures;
    if (m_cache.size() >= 8) m_cache.clear();
    m_cache.push_back(Make(bar, widget, dpr, key));
    return m_cache.back();
  }

  static Key KeyOf(const QStyleOptionSlider& bar, qreal dpr) {
    return {bar.rect.size(),
            dpr,
            static_cast<int>(bar.state),
            static_cast<int>(bar.activeSubControls),
            static_cast<int>(bar.orientation) * 2 + (bar.direction == Qt::RightToLeft ? 1 : 0),
            bar.palette.cacheKey(),
            bar.upsideDown,
            bar.minimum,
            bar.maximum,
            bar.pageStep,
            bar.sliderValue == bar.minimum,
            bar.sliderValue == bar.maximum};
  }

  // `parts` of the bar drawn by the style into a clear picture of `area` (in the bar's
  // coordinates).
  QImage Draw(const QStyleOptionSlider& option, SubControls parts, const QRect& area, const QWidget* widget,
              qreal dpr) const {
    QImage image((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-area.topLeft());
    QStyleOptionSlider part = option;
    part.subControls = parts;
    QProxyStyle::drawComplexControl(CC_ScrollBar, &part, &p, widget);
    return image;
  }

  static bool Opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(line[x]) != 255) return false;
    }
    return true;
  }

  // Within one step of eight bits in every channel: blending a picture of the handle
  // rounds once more than drawing it in place.
  static bool Alike(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
      const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x)
        for (int shift : {0, 8, 16, 24})
          if (std::abs(static_cast<int>((la[x] >> shift) & 0xff) - static_cast<int>((lb[x] >> shift) & 0xff)) > 1)
            return false;
    }
    return true;
  }

  Pictures Make(const QStyleOptionSlider& bar, const QWidget* widget, qreal dpr, const Key& key) const {
    Pictures pictures{key, {}, {}, {}, {}, false};
    const QPoint margin(kMargin, kMargin);
    const auto around = [&](const QRect& r) { return r.adjusted(-kMargin, -kMargin, kMargin, kMargin); };
    const QRect handle_rect = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget);
    const QImage under = Draw(bar, SubControls(SC_All) & ~(SubControls(SC_ScrollBarSlider) | kEnds), bar.rect, widget, dpr);
    const QImage handle = Draw(bar, SC_ScrollBarSlider, around(handle_rect), widget, dpr);
    std::vector<std::pair<QPoint, QImage>> ends;
    for (SubControl end : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
      const QRect r = subControlRect(CC_ScrollBar, &bar, end, widget);
      if (!r.isEmpty()) ends.emplace_back(around(r).topLeft(), Draw(bar, kEnds, around(r), widget, dpr));
    }
    bool ok = !handle_rect.isEmpty();
    for (int place : {bar.sliderPosition, bar.minimum, bar.maximum}) {
      if (!ok) break;
      QStyleOptionSlider at = bar;
      at.sliderPosition = place;  // the value, and so the ends' look, stays
      const QRect at_handle = subControlRect(CC_ScrollBar, &at, SC_ScrollBarSlider, widget);
      QImage pieced = under;
      {
        QPainter p(&pieced);
        p.translate(-bar.rect.topLeft());
        p.drawImage(at_handle.topLeft() - margin, handle);
        for (const auto& [where, image] : ends) p.drawImage(where, image);
      }
      const QImage whole = Draw(at, SC_All, bar.rect, widget, dpr);
      ok = at_handle.size() == handle_rect.size() && Opaque(whole) && Alike(whole, pieced);
    }
    if (!ok) return pictures;
    pictures.under = QPixmap::fromImage(under);
    pictures.handle = QPixmap::fromImage(handle);
    for (const auto& [where, image] : ends) pictures.ends.emplace_back(where, QPixmap::fromImage(image));
    pictures.handle_size = handle_rect.size();
    pictures.usable = true;
    return pictures;
  }

  mutable std::vector<Pictures> m_cache;
  mutable bool m_last_used_cache = false;
  mutable bool m_last_opaque = false;
};

SpeedScrollBar::SpeedScrollBar() : QScrollBar(Qt::Horizontal) {
  setFocusPolicy(Qt::StrongFocus);
  m_style = new CachingScrollBarStyle(QApplication::style()->name());
  m_style->setParent(this);
  setStyle(m_style);
}

bool SpeedScrollBar::LastPaintUsedCache() const { return m_style->LastPaintUsedCache(); }

void SpeedScrollBar::keyPressEvent(QKeyEvent* event) {
  // Towards the right end the value rises, unless the bar is reversed (its minimum
  // above its maximum, so its higher values at the left end).
  auto towards = [this](bool right, SliderAction raise, SliderAction lower) {
    return right != invertedAppearance() ? raise : lower;
  };
  SliderAction action = SliderNoAction;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = towards(false, SliderSingleStepAdd, SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = towards(true, SliderSingleStepAdd, SliderSingleStepSub);
      break;
    case Qt::Key_PageUp:
      action = towards(false, SliderPageStepAdd, SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      action = towards(true, SliderPageStepAdd, SliderPageStepSub);
      break;
    case Qt::Key_Home:
      action = towards(false, SliderToMaximum, SliderToMinimum);
      break;
    case Qt::Key_End:
      action = towards(true, SliderToMaximum, SliderToMinimum);
      break;
    default:
      return QScrollBar::keyPressEvent(event);
  }
  triggerAction(action);
  event->accept();
}

void SpeedScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  // A bar that covers all its pixels spares its parent a repaint behind it.
  setAttribute(Qt::WA_OpaquePaintEvent, m_style->Opaque());
  // The style draws no focus on a scroll bar: the ring shows where the keys go.
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.state |= QStyle::State_KeyboardFocusChange;
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace vornak
