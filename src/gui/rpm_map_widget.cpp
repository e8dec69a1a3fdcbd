#include "gui/rpm_map_widget.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace vornak {
namespace {

constexpr int kMargin = 4;
constexpr int kNameWidth = 132;
constexpr int kTagWidth = 26;
constexpr int kMeterGap = 10;
constexpr int kMeterWidth = 150;
constexpr int kHeaderHeight = 14;
constexpr int kRowHeight = 13;
constexpr int kSlotGap = 3;
constexpr int kAxisHeight = 21;
constexpr int kLegendLine = 15;
constexpr double kFloorDb = -40.0;  // the lowest loudness a band or meter shows above nothing

constexpr int SlotBlock() { return 2 * kRowHeight + kSlotGap; }

// Colours that stay apart for the common colour vision deficiencies (Okabe and Ito);
// every band also carries its slot's number beside it, so no colour has to be told.
const std::array<QColor, kSlotCount> kSlotColours = {
    QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
    QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00), QColor(0x55, 0x55, 0x55)};
const QColor kFailColour(0xC0, 0x39, 0x2B);
const QColor kProposalColour(0xB0, 0x1E, 0x8C);

// The height share of a band or meter: full at 0 dB, nothing for silence.
double LevelShare(int32_t volume) {
  if (volume <= kSilentVolume) return 0;
  const double db = volume / 100.0;
  return std::clamp((db - kFloorDb) / -kFloorDb, 0.08, 1.0);
}

QString DbText(int32_t volume) {
  if (volume <= kSilentVolume) return "silent";
  return QString::number(volume / 100.0, 'f', 1).replace('-', QChar(0x2212)) + " dB";
}

// A one-pixel pen the raster engine draws on its fast path (a wider one is stroked
// as an outline, costly for the many short lines of a hatch).
QPen Thin(const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(colour, 1, style);
  pen.setCosmetic(true);
  return pen;
}

// A dashed line from x0 to x1 at y, drawn only within [from, to], its dashes where
// the whole line would have them.
void DashedLine(QPainter& p, const QColor& colour, double x0, double x1, double y, double from, double to) {
  const double a = std::max(x0, from);
  const double b = std::min(x1, to);
  if (b <= a) return;
  QPen pen = Thin(colour, Qt::DashLine);
  pen.setDashOffset(a - x0);
  p.setPen(pen);
  p.drawLine(QPointF(a, y), QPointF(b, y));
}

// Diagonal lines across `rect`: the off-throttle hatch, or a cross for what fails.
// Only the part within `limit` is drawn (a repaint of a strip redraws the strip). The
// lines are a repeating gradient with hard stops, anchored at the widget's origin: a
// vector fill, sharp at any scale, whose lines stay in place whatever part is drawn,
// and one fill instead of many short strokes.
void Hatch(QPainter& p, const QRectF& rect, const QColor& colour, bool cross, double spacing = 4.0,
           QRectF limit = QRectF()) {
  const QRectF visible = limit.isNull() ? rect : rect.intersected(limit);
  if (visible.isEmpty()) return;
  // One period across the lines is spacing / sqrt(2); along x it is `spacing`.
  const double d = spacing / 2;
  for (int pass = 0; pass < (cross ? 2 : 1); ++pass) {
    QLinearGradient stripes(QPointF(0, 0), pass == 0 ? QPointF(d, d) : QPointF(d, -d));
    stripes.setSpread(QGradient::RepeatSpread);
    QColor clear = colour;
    clear.setAlpha(0);
    // A line of about a third of the period with soft edges, so that it keeps its
    // weight wherever it falls on the pixel grid.
    stripes.setColorAt(0.0, colour);
    stripes.setColorAt(0.25, colour);
    stripes.setColorAt(0.45, clear);
    stripes.setColorAt(0.8, clear);
    stripes.setColorAt(1.0, colour);
    p.fillRect(visible, stripes);
  }
}

}  // namespace

const QStaticText& RpmMapWidget::Text(const QString& text, bool bold) {
  // Laid out once, drawn as glyphs at the device's resolution: the labels that a
  // preview pass redraws (tags, tick labels, meter readings, the needle's speed).
  auto& cache = m_text_cache[bold ? 1 : 0];
  auto it = cache.find(text);
  if (it != cache.end()) return *it;
  if (cache.size() > 4096) cache.clear();
  QStaticText st(text);
  st.setTextFormat(Qt::PlainText);
  QFont f = font();
  if (bold)
    f.setBold(true);
  else
    f.setPointSizeF(std::max(6.0, font().pointSizeF() - 1.5));
  st.prepare(QTransform(), f);
  return *cache.insert(text, st);
}

void RpmMapWidget::DrawTag(QPainter& p, const QRectF& room, const QString& text, const QColor& ink,
                           const QRegion* dirty) {
  if (dirty && !dirty->intersects(room.toAlignedRect())) return;
  const QStaticText& st = Text(text, false);
  const QSizeF size = st.size();
  const double w = size.width() + 6;
  if (w > room.width()) return;
  const QRectF box(room.left() + 2, room.center().y() - size.height() / 2, w, size.height());
  if (dirty && !dirty->intersects(box.toAlignedRect())) return;
  p.fillRect(box, QColor(255, 255, 255, 220));
  p.setPen(ink);
  p.drawStaticText(QPointF(box.left() + 3, box.top()), st);
}

namespace {

QString TypeText(int16_t type) {
  switch (type) {
    case 0:
      return "never heard";
    case 1:
      return "always, own rate";
    case 2:
      return "in range";
    case 3:
      return "on throttle";
    case 4:
      return "on throttle, in range";
    case 5:
      return "off throttle, from min, own rate";
    case 6:
      return "off throttle, in range";
    default:
      return "left alone";
  }
}

}  // namespace

RpmMapWidget::RpmMapWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("RpmMap");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

QSize RpmMapWidget::sizeHint() const {
  const int height = kMargin + kHeaderHeight + kSlotCount * SlotBlock() + kAxisHeight + 2 * kLegendLine + kMargin;
  return {900, height};
}

QSize RpmMapWidget::minimumSizeHint() const {
  return {kNameWidth + kTagWidth + 300 + kMeterGap + kMeterWidth, sizeHint().height()};
}

void RpmMapWidget::SetBuilder(Builder builder) {
  m_builder = std::move(builder);
  Invalidate();
}

void RpmMapWidget::SetOtherBuilder(OtherBuilder builder) {
  m_other_builder = std::move(builder);
  Invalidate();
}

void RpmMapWidget::SetOtherName(const QString& name) {
  if (name == m_other_name) return;
  m_other_name = name;
  m_still_dirty = true;
  update();
}

void RpmMapWidget::SetProposalBuilder(OtherBuilder builder) {
  m_proposal_builder = std::move(builder);
  Invalidate();
}

const std::optional<GridMap>& RpmMapWidget::ProposalContent() {
  EnsureBuilt();
  return m_proposal;
}

const std::optional<GridMap>& RpmMapWidget::OtherContent() {
  EnsureBuilt();
  return m_other;
}

void RpmMapWidget::Invalidate() {
  m_dirty = true;
  m_still_dirty = true;
  update();
}

void RpmMapWidget::SetRecordingName(int slot, const QString& name, const QString& detail) {
  m_name_details[slot] = detail;
  if (m_names[slot] == name) return;
  m_names[slot] = name;
  m_still_dirty = true;
  update(QRect(0, BandRect(slot, kOnThrottle).top(), kMargin + kNameWidth, SlotBlock()));
}

int RpmMapWidget::Columns() const {
  return std::max(1, static_cast<int>(std::lround(BandArea().width() * devicePixelRatioF())));
}

void RpmMapWidget::EnsureBuilt() {
  const int columns = Columns();
  if (!m_dirty && columns == m_built_columns) return;
  m_content = m_builder ? m_builder(columns) : GridMap{};
  m_other = m_other_builder ? m_other_builder(columns) : std::nullopt;
  m_proposal = m_proposal_builder ? m_proposal_builder(columns) : std::nullopt;
  m_built_columns = columns;
  m_dirty = false;
  m_still_dirty = true;
  const RpmMap& map = m_content.map;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (int throttle : {kOnThrottle, kOffThrottle}) {
      auto& runs = m_runs[slot][throttle];
      runs.clear();
      if (map.Columns() == 0) continue;
      const auto& cells = map.cells[slot][throttle];
      for (int a = 0; a < map.Columns();) {
        int b = a;
        // Frequencies differ from column to column; what is drawn does not.
        while (b + 1 < map.Columns() && cells[b + 1].kind == cells[a].kind && cells[b + 1].volume == cells[a].volume &&
               cells[b + 1].pitched == cells[a].pitched)
          ++b;
        runs.push_back({a, b});
        a = b + 1;
      }
    }
  }
}

const GridMap& RpmMapWidget::Content() {
  EnsureBuilt();
  return m_content;
}

QRect RpmMapWidget::BandArea() const {
  const int left = kMargin + kNameWidth + kTagWidth;
  const int right = width() - kMargin - kMeterWidth - kMeterGap;
  return QRect(left, kMargin + kHeaderHeight, std::max(1, right - left), kSlotCount * SlotBlock() - kSlotGap);
}

QRect RpmMapWidget::BandRect(int slot, int throttle) const {
  const QRect area = BandArea();
  return QRect(area.left(), area.top() + slot * SlotBlock() + throttle * kRowHeight, area.width(), kRowHeight);
}

QRect RpmMapWidget::MeterRect(int slot) const {
  const QRect area = BandArea();
  return QRect(width() - kMargin - kMeterWidth, area.top() + slot * SlotBlock(), kMeterWidth, 2 * kRowHeight);
}

double RpmMapWidget::XOf(double rpm) const {
  const QRect area = BandArea();
  const RpmMap& map = m_content.map;
  if (map.high <= map.low) return area.left() + area.width() / 2.0;
  return area.left() + (rpm - map.low) / (static_cast<double>(map.high) - map.low) * area.width();
}

QRect RpmMapWidget::NeedleRect(int16_t rpm) const {
  const QRect area = BandArea();
  // The line and its head, antialiased, with a pixel to spare: a moving pass redraws
  // two of these strips, so they are no wider than the needle.
  const int x = static_cast<int>(std::floor(XOf(rpm)));
  return QRect(x - 8, area.top(), 17, area.height() + kAxisHeight);
}

QRect RpmMapWidget::MeterHeaderRect() const {
  return QRect(MeterRect(0).left(), kMargin, kMeterWidth, kHeaderHeight);
}

QRect RpmMapWidget::NeedleAxisRect(int16_t rpm) const {
  // The needle's speed label hides the tick labels it would cover: those are redrawn
  // whole when it moves on.
  const int x = static_cast<int>(std::floor(XOf(rpm)));
  return QRect(x - 80, BandArea().bottom() + 4, 161, kAxisHeight);
}

QRect RpmMapWidget::NeedleLabelRect(int16_t rpm) {
  const QStaticText& st = Text(QString::number(rpm), true);
  const int w = static_cast<int>(std::ceil(st.size().width())) + 6;
  return QRect(static_cast<int>(XOf(rpm)) - w / 2, BandArea().bottom() + 4 + 5, w, kAxisHeight - 7);
}

void RpmMapWidget::ShowSent(int16_t engine_rpm, const PassSent& sent) {
  // What changed is marked once, as one region: each mark costs the window's repaint
  // bookkeeping, and a pass comes every few milliseconds.
  QRegion changed;
  if (!m_previewing) {
    m_previewing = true;
    m_needle_rpm = engine_rpm;
    m_meter.fill(std::nullopt);
    changed += NeedleRect(engine_rpm);
    changed += NeedleAxisRect(engine_rpm);
    changed += MeterHeaderRect();  // its heading says the meters are live
    for (int slot = 0; slot < kSlotCount; ++slot) changed += MeterRect(slot);
  }
  if (engine_rpm != m_needle_rpm) {
    if (m_dirty) EnsureBuilt();  // the needle's place depends on the map's range
    for (int16_t rpm : {m_needle_rpm, engine_rpm}) {
      changed += NeedleRect(rpm);
      changed += NeedleAxisRect(rpm);
    }
    m_needle_rpm = engine_rpm;
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!sent[slot].volume_set || m_meter[slot] == sent[slot].volume) continue;
    m_meter[slot] = sent[slot].volume;
    changed += MeterRect(slot);
  }
  if (!changed.isEmpty()) update(changed);
}

void RpmMapWidget::ClearSent() {
  if (!m_previewing) return;
  m_previewing = false;
  QRegion changed = QRegion(NeedleRect(m_needle_rpm)) + NeedleAxisRect(m_needle_rpm) + MeterHeaderRect();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    m_meter[slot].reset();
    changed += MeterRect(slot);
  }
  update(changed);
}

// What the parts of one paint event share: the painter, the region it redraws and the
// fonts, colours and geometry they draw with.
struct RpmMapWidget::PaintPass {
  QPainter& p;
  const QRegion& dirty;
  QRectF dirty_bounds;
  const QPalette& pal;
  QFont small;
  QFont bold;
  QColor ink;
  QColor faint;
  QRect area;    // the bands
  int axis_top;  // the speed axis, below the bands
  bool valid;    // a map to draw, not the grid's problem
  double step;   // the width of one column

  // Each part is drawn only where the event needs it: a preview pass redraws the
  // needle's two strips and the meters that changed, nothing else.
  bool Needs(const QRectF& r) const { return dirty.intersects(r.toAlignedRect()); }
};

namespace {

// The region's rectangles with those stacked on one another at the same left and right
// joined: a region splits every rectangle at each top and bottom of the others, so a
// needle's strip beside the seven meters comes as a dozen pieces, each a copy of its own.
std::vector<QRect> Coalesced(const QRegion& region) {
  std::vector<QRect> rects(region.begin(), region.end());
  std::vector<QRect> joined;
  joined.reserve(rects.size());
  for (const QRect& r : rects) {
    const auto above = std::find_if(joined.rbegin(), joined.rend(), [&](const QRect& j) {
      return j.left() == r.left() && j.right() == r.right() && j.bottom() + 1 == r.top();
    });
    if (above != joined.rend())
      above->setBottom(r.bottom());
    else
      joined.push_back(r);
  }
  return joined;
}

// Copies the picture's pixels under `part` (in the map's coordinates) to the painter,
// the picture's top left lying at `origin`.
void CopyPart(QPainter& p, const QRect& part, const QPixmap& from, QPoint origin) {
  const qreal dpr = from.devicePixelRatio();
  p.drawPixmap(QPointF(part.topLeft()), from, QRectF(QPointF(part.topLeft() - origin) * dpr, QSizeF(part.size()) * dpr));
}

}  // namespace

void RpmMapWidget::paintEvent(QPaintEvent* event) {
  ++m_paint_count;
  const QRegion& dirty = event->region();
  m_last_paint = dirty;
  EnsureBuilt();
  EnsureStill();
  Moving drawn;
  const std::vector<const Tile*> tiles = TilesForPaint(dirty, drawn);
  QPainter p(this);
  // The still picture where the event needs it, the kept pictures over it, then what
  // is drawn afresh. One rectangle at a time: within a rectangular clip a picture is
  // copied line by line, within the event's whole region it would be blended pixel run
  // by pixel run.
  for (const QRect& r : Coalesced(dirty)) {
    p.setClipRect(r);
    const auto covering = std::find_if(tiles.begin(), tiles.end(), [&](const Tile* t) { return t->rect.contains(r); });
    if (covering != tiles.end()) {
      CopyPart(p, r, (*covering)->pixels, (*covering)->rect.topLeft());
      continue;
    }
    CopyPart(p, r, m_still, QPoint());
    for (const Tile* tile : tiles) {
      const QRect part = tile->rect & r;
      if (!part.isEmpty()) CopyPart(p, part, tile->pixels, tile->rect.topLeft());
    }
  }
  p.setClipping(false);
  Paint(p, dirty, drawn);
}

std::vector<const RpmMapWidget::Tile*> RpmMapWidget::TilesForPaint(const QRegion& dirty, Moving& drawn) {
  std::vector<const Tile*> tiles;
  // A picture laid at a fractional device offset would not match what is drawn there.
  const qreal dpr = m_still.devicePixelRatio();
  if (dpr != std::floor(dpr)) return tiles;
  drawn.needle = false;
  if (m_previewing) {
    const QRect strip = NeedleRect(m_needle_rpm);
    const QRect axis = NeedleAxisRect(m_needle_rpm);
    if (dirty.intersects(strip) || dirty.intersects(axis)) {
      drawn.needle = true;
      // The needle's strip and its part of the axis hold all it draws and hides.
      const Moving needle{true, {}};
      if (const auto* kept = m_needle_tiles.Find(
              m_needle_rpm, [&] { return std::array<Tile, 2>{MakeTile(strip, needle), MakeTile(axis, needle)}; })) {
        for (const Tile& tile : *kept) tiles.push_back(&tile);
        drawn.needle = false;
      }
    }
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const QRect meter = MeterRect(slot);
    drawn.meters[slot] = dirty.intersects(meter);
    if (!drawn.meters[slot]) continue;
    Moving one{false, {}};
    one.meters[slot] = true;
    if (const Tile* kept = m_meter_tiles[slot].Find(m_meter[slot], [&] { return MakeTile(meter, one); })) {
      tiles.push_back(kept);
      drawn.meters[slot] = false;
    }
  }
  return tiles;
}

RpmMapWidget::Tile RpmMapWidget::MakeTile(const QRect& rect, const Moving& moving) {
  const qreal dpr = m_still.devicePixelRatio();
  Tile tile{rect, QPixmap((QSizeF(rect.size()) * dpr).toSize())};
  tile.pixels.setDevicePixelRatio(dpr);
  QPainter p(&tile.pixels);
  p.translate(-rect.topLeft());
  CopyPart(p, rect, m_still, QPoint());
  Paint(p, QRegion(rect), moving);
  return tile;
}

QImage RpmMapWidget::DrawnWhole() {
  EnsureBuilt();
  EnsureStill();
  QImage whole = m_still.toImage();
  QPainter p(&whole);
  Paint(p, QRegion(rect()), Moving{});
  return whole;
}

void RpmMapWidget::EnsureStill() {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  const StillKey key{pixels, dpr, palette().cacheKey(), isEnabled(), isActiveWindow(), m_previewing};
  if (!m_still_dirty && m_still_key && *m_still_key == key) return;
  m_still = QPixmap(pixels);
  m_still.setDevicePixelRatio(dpr);
  m_still.fill(palette().color(QPalette::Base));
  QPainter p(&m_still);
  // What a painter on the widget itself starts with.
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  p.setBackground(palette().brush(backgroundRole()));
  Paint(p, QRegion(rect()), std::nullopt);
  m_still_key = key;
  m_still_dirty = false;
  // The pictures of the moving parts were drawn over the old still map.
  m_needle_tiles.Clear();
  for (auto& kept : m_meter_tiles) kept.Clear();
}

void RpmMapWidget::Paint(QPainter& p, const QRegion& dirty, const std::optional<Moving>& moving) {
  if (moving && !moving->needle && std::none_of(moving->meters.begin(), moving->meters.end(), [](bool b) { return b; }))
    return;
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPalette& pal = palette();
  QFont small = font();
  small.setPointSizeF(std::max(6.0, font().pointSizeF() - 1.5));
  QFont bold = font();
  bold.setBold(true);
  const QRect area = BandArea();
  const RpmMap& map = m_content.map;
  const PaintPass pass{p,
                       dirty,
                       dirty.boundingRect(),
                       pal,
                       small,
                       bold,
                       pal.color(QPalette::Text),
                       pal.color(QPalette::Disabled, QPalette::Text),
                       area,
                       area.bottom() + 4,
                       m_content.problem.empty() && map.Columns() > 0,
                       map.Columns() > 1 ? area.width() / static_cast<double>(map.Columns() - 1) : area.width()};

  // In the order they overlap, each part leaving the painter as the next expects it.
  if (!moving) {
    PaintBackground(pass);
    PaintHeaders(pass);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      PaintSlotLabel(pass, slot);
      for (int throttle : {kOnThrottle, kOffThrottle}) {
        PaintBandRow(pass, slot, throttle);
        PaintOtherRow(pass, slot, throttle);
        PaintProposalRow(pass, slot, throttle);
      }
    }
    if (pass.valid)
      PaintCrossfadeSpan(pass);
    else
      PaintProblem(pass);
    PaintSpeedAxis(pass);
    PaintMeterTracks(pass);
    PaintLegend(pass);
  } else {
    if (moving->needle) {
      PaintHiddenTicks(pass);
      if (m_previewing && pass.valid) PaintNeedle(pass);
    }
    for (int slot = 0; slot < kSlotCount; ++slot)
      if (moving->meters[slot]) PaintMeter(pass, slot);
  }
}

void RpmMapWidget::PaintBackground(const PaintPass& pass) {
  for (const QRect& r : pass.dirty) pass.p.fillRect(r, pass.pal.color(QPalette::Base));
}

void RpmMapWidget::PaintHeaders(const PaintPass& pass) {
  QPainter& p = pass.p;
  p.setFont(pass.small);
  // The text colour: the disabled grey of the other labels is too faint for headings.
  p.setPen(pass.ink);
  const QRect header(0, kMargin, width(), kHeaderHeight);
  if (!pass.Needs(header)) return;
  p.drawText(QRect(kMargin, kMargin, kNameWidth, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
             "slot, type, recording");
  p.drawText(QRect(pass.area.left(), kMargin, pass.area.width(), kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
             "where each slot is heard and how loud, by engine speed");
  p.drawText(MeterHeaderRect(), Qt::AlignLeft | Qt::AlignVCenter,
             m_previewing ? "sent to the sound bank" : "sent to the bank (preview)");
}

void RpmMapWidget::PaintSlotLabel(const PaintPass& pass, int slot) {
  QPainter& p = pass.p;
  const QRect on = BandRect(slot, kOnThrottle);
  // Number and type, its recording below.
  const QRect line(kMargin + 8, on.top(), kNameWidth - 8, kRowHeight);
  if (pass.Needs(QRect(kMargin, on.top(), kNameWidth, 2 * kRowHeight))) {
    p.setPen(Qt::NoPen);
    p.setBrush(kSlotColours[slot]);
    p.drawRect(QRect(kMargin, on.top() + 2, 4, 2 * kRowHeight - 4));
    p.setFont(pass.bold);
    p.setPen(pass.ink);
    QString title = QString("Snd%1").arg(slot);
    if (pass.valid) title += QString("  type %1").arg(m_content.values[slot][kType]);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(pass.small);
    p.drawText(line.translated(0, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(pass.small).elidedText(m_names[slot], Qt::ElideMiddle, kNameWidth - 10));
  }
  // "on" and "off" before its two rows.
  p.setFont(pass.small);
  p.setPen(pass.faint);
  for (int throttle : {kOnThrottle, kOffThrottle}) {
    const QRect tag(kMargin + kNameWidth, on.top() + throttle * kRowHeight, kTagWidth - 2, kRowHeight);
    if (!pass.Needs(tag)) continue;
    const QStaticText& st = Text(throttle == kOnThrottle ? "on" : "off", false);
    p.drawStaticText(QPointF(tag.right() + 1 - st.size().width(), tag.top() + (tag.height() - st.size().height()) / 2),
                     st);
  }
}

void RpmMapWidget::PaintOtherRow(const PaintPass& pass, int slot, int throttle) {
  PaintOutlineRow(pass, slot, throttle, m_other, Thin(pass.ink, Qt::DotLine), false);
}

void RpmMapWidget::PaintProposalRow(const PaintPass& pass, int slot, int throttle) {
  QPen pen(kProposalColour, 2, Qt::DashLine);
  pen.setCosmetic(true);
  // The whole proposed band, so a narrower one shows where it would end.
  PaintOutlineRow(pass, slot, throttle, m_proposal, pen, true);
}

void RpmMapWidget::PaintOutlineRow(const PaintPass& pass, int slot, int throttle, const std::optional<GridMap>& outline,
                                   const QPen& pen, bool whole) {
  if (!outline || !pass.valid) return;
  const QRect row = BandRect(slot, throttle);
  if (!pass.Needs(row)) return;
  const RpmMap& map = outline->map;
  if (map.Columns() != m_content.map.Columns()) return;
  const auto& cells = map.cells[slot][throttle];
  const QRect& area = pass.area;
  QPainter& p = pass.p;
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Runs of equal height, outlined as one rectangle each: where and how loud the other
  // setting plays this slot, wherever that differs from the bands drawn.
  const auto& shown = m_content.map.cells[slot][throttle];
  const auto heard = [](const RpmMapCell& c) { return c.kind == RpmMapCell::Kind::Heard; };
  const auto outlined = [&](int column) {
    const RpmMapCell& c = cells[column];
    const RpmMapCell& mine = shown[column];
    return heard(c) && outline->enabled[slot] &&
           (whole || !heard(mine) || !m_content.enabled[slot] || mine.volume != c.volume);
  };
  for (int a = 0; a < map.Columns();) {
    int b = a;
    while (b + 1 < map.Columns() && outlined(b + 1) == outlined(a) && cells[b + 1].volume == cells[a].volume) ++b;
    if (outlined(a)) {
      const double x0 = std::max<double>(area.left(), area.left() + (a - 0.5) * pass.step);
      const double x1 = std::min<double>(area.right() + 1, area.left() + (b + 0.5) * pass.step);
      const double h = LevelShare(cells[a].volume) * (kRowHeight - 2);
      const QRectF band(x0 + 0.5, row.top() + 1 + (kRowHeight - 2) - h + 0.5, x1 - x0 - 1, std::max(0.0, h - 1));
      if (pass.Needs(band.adjusted(-1, -1, 1, 1))) p.drawRect(band);
    }
    a = b + 1;
  }
}

void RpmMapWidget::PaintBandRow(const PaintPass& pass, int slot, int throttle) {
  QPainter& p = pass.p;
  const QRect row = BandRect(slot, throttle);
  if (!pass.Needs(row)) return;
  const QRect& area = pass.area;
  const QRectF& dirty_bounds = pass.dirty_bounds;
  const QColor colour = kSlotColours[slot];
  const RpmMap& map = m_content.map;
  // Straight lines as one-pixel fills: the cheapest thing to draw through a clip.
  p.fillRect(QRectF(row.left(), row.bottom(), row.width(), 1).intersected(dirty_bounds),
             pass.pal.color(QPalette::Midlight));
  if (!pass.valid) return;
  // Runs of equal columns, each drawn as one shape.
  const auto& cells = map.cells[slot][throttle];
  bool any_heard = false;
  for (const Run& run : m_runs[slot][throttle]) {
    const RpmMapCell& cell = cells[run.first];
    const bool marked = cell.kind != RpmMapCell::Kind::LeftAlone && cell.kind != RpmMapCell::Kind::Silenced;
    any_heard = any_heard || marked;
    const double x0 = std::max<double>(area.left(), area.left() + (run.first - 0.5) * pass.step);
    const double x1 = std::min<double>(area.right() + 1, area.left() + (run.last + 0.5) * pass.step);
    const QRectF full(x0, row.top() + 1, x1 - x0, kRowHeight - 2);
    if (!marked || !pass.Needs(full)) continue;
    if (cell.kind == RpmMapCell::Kind::Heard && !m_content.enabled[slot]) {
      // Where it would be heard, muted by its clear ENABLE box.
      const QRectF edge = full.adjusted(0.5, 0.5, -0.5, -0.5);
      DashedLine(p, colour, edge.left(), edge.right(), edge.top(), dirty_bounds.left(), dirty_bounds.right());
      DashedLine(p, colour, edge.left(), edge.right(), edge.bottom(), dirty_bounds.left(), dirty_bounds.right());
      p.setPen(Thin(colour));
      for (double x : {edge.left(), edge.right()})
        if (pass.Needs(QRectF(x - 1, edge.top(), 2, edge.height())))
          p.drawLine(QPointF(x, edge.top()), QPointF(x, edge.bottom()));
      DrawTag(p, full, "ENABLE off", pass.ink, &pass.dirty);
    } else if (cell.kind == RpmMapCell::Kind::Heard) {
      // As high as it is loud; off throttle light and hatched.
      const double h = LevelShare(cell.volume) * full.height();
      const QRectF band(x0, full.bottom() - h, x1 - x0, h);
      if (throttle == kOnThrottle) {
        p.fillRect(band.intersected(dirty_bounds), colour);
      } else {
        QColor light = colour;
        light.setAlpha(70);
        p.fillRect(band.intersected(dirty_bounds), light);
        Hatch(p, band, colour, false, 5.0, dirty_bounds);
      }
      if (!cell.pitched) DrawTag(p, full, "own rate", pass.ink, &pass.dirty);
    } else {
      p.fillRect(full.intersected(dirty_bounds),
                 QColor(kFailColour.red(), kFailColour.green(), kFailColour.blue(), 40));
      Hatch(p, full, kFailColour, true, 6.0, dirty_bounds);
      DrawTag(p, full,
              cell.kind == RpmMapCell::Kind::Failed ? "fails: " + QString::fromStdString(map.failure)
                                                    : "not set: the pass failed",
              kFailColour.darker(150), &pass.dirty);
    }
  }
  if (!any_heard) {
    // A row with no mark says why.
    const int16_t type = m_content.values[slot][kType];
    QString text;
    if (type < 0 || type > 6)
      text = QString("type %1 is left alone: keeps its last rate and volume").arg(type);
    else if (type == 0)
      text = "type 0: never heard";
    else
      text = throttle == kOnThrottle ? "silent on throttle" : "silent off throttle";
    if (type < 0 || type > 6) Hatch(p, QRectF(row).adjusted(0, 1, 0, -1), pass.faint, false, 8.0, dirty_bounds);
    DrawTag(p, QRectF(row), text, pass.faint.darker(130), &pass.dirty);
  }
}

void RpmMapWidget::PaintCrossfadeSpan(const PaintPass& pass) {
  // Where slots 0 and 1 fade into each other.
  QPainter& p = pass.p;
  const RpmMap& map = m_content.map;
  p.setPen(Thin(pass.ink, Qt::DotLine));
  const int top = BandRect(0, kOnThrottle).top();
  const int bottom = BandRect(1, kOffThrottle).bottom();
  for (int16_t rpm : {m_content.values[1][kMinRpm], m_content.values[0][kMaxRpm]}) {
    if (rpm < map.low || rpm > map.high) continue;
    const double x = XOf(rpm);
    if (pass.Needs(QRectF(x - 1, top, 2, bottom - top))) p.drawLine(QPointF(x, top), QPointF(x, bottom));
  }
}

void RpmMapWidget::PaintProblem(const PaintPass& pass) {
  // No map: why, on a panel over the bands.
  QPainter& p = pass.p;
  const QRect panel = pass.area.adjusted(20, 30, -20, -30);
  if (!pass.Needs(panel)) return;
  p.setPen(QPen(kFailColour, 1));
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRect(panel);
  p.setFont(pass.bold);
  p.setPen(kFailColour.darker(130));
  const QString reason = QString::fromStdString(m_content.problem.empty() ? "no map" : m_content.problem);
  p.drawText(panel.adjusted(10, 6, -10, -6), Qt::AlignCenter | Qt::TextWordWrap, "invalid: " + reason);
}

std::vector<int> RpmMapWidget::TickSpeeds() const {
  const RpmMap& map = m_content.map;
  const QRect area = BandArea();
  std::vector<int> ticks;
  if (map.high <= map.low) return ticks;
  // Round ticks at least 64 pixels apart.
  const double span = static_cast<double>(map.high) - map.low;
  int tick = 100;
  for (int candidate : {100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000}) {
    tick = candidate;
    if (candidate / span * area.width() >= 64) break;
  }
  for (int rpm = (map.low + tick - 1) / tick * tick; rpm <= map.high; rpm += tick) ticks.push_back(rpm);
  return ticks;
}

QRectF RpmMapWidget::TickLabelBox(int rpm) {
  const QStaticText& st = Text(QString::number(rpm), false);
  return QRectF(XOf(rpm) - st.size().width() / 2, BandArea().bottom() + 4 + 4, st.size().width(), kAxisHeight - 4);
}

void RpmMapWidget::PaintSpeedAxis(const PaintPass& pass) {
  QPainter& p = pass.p;
  const QRect& area = pass.area;
  const int axis_top = pass.axis_top;
  const RpmMap& map = m_content.map;
  p.setFont(pass.small);
  p.setPen(pass.ink);
  if (!pass.Needs(QRect(0, axis_top, width(), kAxisHeight))) return;
  p.drawLine(QPoint(area.left(), axis_top), QPoint(area.right(), axis_top));
  const QRect caption(kMargin, axis_top + 4, kNameWidth, kAxisHeight - 6);
  if (pass.Needs(caption)) p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, "engine speed, rpm");
  if (pass.valid && map.high > map.low) {
    for (int rpm : TickSpeeds()) {
      const double x = XOf(rpm);
      if (!pass.Needs(QRectF(x - 24, axis_top, 48, kAxisHeight))) continue;
      p.drawLine(QPointF(x, axis_top), QPointF(x, axis_top + 4));
      const QStaticText& st = Text(QString::number(rpm), false);
      p.drawStaticText(QPointF(x - st.size().width() / 2, axis_top + 4 + (kAxisHeight - 6 - st.size().height()) / 2),
                       st);
    }
  } else if (pass.valid) {
    p.drawText(QRect(area.left(), axis_top + 4, area.width(), kAxisHeight - 6), Qt::AlignCenter,
               QString("%1 only").arg(map.low));
  }
}

void RpmMapWidget::PaintHiddenTicks(const PaintPass& pass) {
  // A tick label under the needle's speed would read as one number with it: the still
  // map has every label, and those the needle's label touches are cleared here. The
  // clearing starts below the tick marks and spares a pixel each side for the glyphs.
  if (!m_previewing || !pass.valid) return;
  const QRect needle_label = NeedleLabelRect(m_needle_rpm).adjusted(-3, 0, 3, 0);
  for (int rpm : TickSpeeds()) {
    const QRectF box = TickLabelBox(rpm);
    if (!box.intersects(needle_label)) continue;
    const QRect clear = box.adjusted(-2, 1, 2, 0).toAlignedRect();
    if (pass.Needs(clear)) pass.p.fillRect(clear, pass.pal.color(QPalette::Base));
  }
}

void RpmMapWidget::PaintNeedle(const PaintPass& pass) {
  // At the engine speed of the preview's last pass.
  QPainter& p = pass.p;
  const QRect& area = pass.area;
  const double x = XOf(m_needle_rpm);
  // The pixels an aliased fill of [x - 1, x + 1) covers, as whole pixels: a fill on the
  // pixel grid is a plain copy, the fractional one goes through the rasterizer.
  p.fillRect(QRect(static_cast<int>(std::lround(x - 1)), area.top(), 2, pass.axis_top + 3 - area.top()), pass.ink);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath head;
  head.moveTo(x - 5, area.top());
  head.lineTo(x + 5, area.top());
  head.lineTo(x, area.top() + 7);
  head.closeSubpath();
  p.fillPath(head, pass.ink);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Text drawn at a point, without a layout: these change on every moving pass.
  const QStaticText& st = Text(QString::number(m_needle_rpm), true);
  const QRect box = NeedleLabelRect(m_needle_rpm);
  p.fillRect(box, pass.ink);
  p.setFont(pass.bold);
  p.setPen(pass.pal.color(QPalette::Base));
  p.drawStaticText(QPointF(box.left() + 3, box.top() + (box.height() - st.size().height()) / 2), st);
}

QRect RpmMapWidget::MeterTrack(int slot) const {
  const QRect meter = MeterRect(slot);
  return QRect(meter.left(), meter.top() + 2, meter.width() - 4, 9);
}

void RpmMapWidget::PaintMeterTracks(const PaintPass& pass) {
  QPainter& p = pass.p;
  const QColor edge = pass.pal.color(QPalette::Mid);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const QRect track = MeterTrack(slot);
    if (!pass.Needs(track)) continue;
    p.fillRect(QRect(track.left(), track.top(), track.width(), 1), edge);
    p.fillRect(QRect(track.left(), track.bottom(), track.width(), 1), edge);
    p.fillRect(QRect(track.left(), track.top(), 1, track.height()), edge);
    p.fillRect(QRect(track.right(), track.top(), 1, track.height()), edge);
  }
}

void RpmMapWidget::PaintMeter(const PaintPass& pass, int slot) {
  // The volume the slot was last sent, in the track the still map draws.
  const QRect meter = MeterRect(slot);
  if (!pass.Needs(meter)) return;
  QPainter& p = pass.p;
  const QRect track = MeterTrack(slot);
  if (m_meter[slot]) {
    const int w = static_cast<int>(std::lround(LevelShare(*m_meter[slot]) * (track.width() - 2)));
    p.fillRect(QRect(track.left() + 1, track.top() + 1, w, track.height() - 2), kSlotColours[slot]);
  }
  p.setFont(pass.small);
  p.setPen(m_previewing ? pass.ink : pass.faint);
  const QStaticText& st = Text(MeterText(slot), false);
  const int room = meter.bottom() - track.bottom();
  p.drawStaticText(QPointF(meter.left(), track.bottom() + 1 + (room - st.size().height()) / 2), st);
}

QString RpmMapWidget::MeterText(int slot) {
  if (!m_meter[slot])
    return QString::number(slot) + "  " + (m_previewing ? QString("not set yet") : QString::fromUtf8("\u2014"));
  // Formatted once per volume: a pedal preview sends a few volumes over and over.
  auto& texts = m_meter_texts[slot];
  auto it = texts.find(*m_meter[slot]);
  if (it == texts.end()) {
    if (texts.size() > 4096) texts.clear();
    it = texts.insert(*m_meter[slot], QString::number(slot) + "  " + DbText(*m_meter[slot]));
  }
  return *it;
}

void RpmMapWidget::PaintLegend(const PaintPass& pass) {
  // What each kind of mark means, on two lines below the axis.
  QPainter& p = pass.p;
  const QColor& ink = pass.ink;
  const QFont& small = pass.small;
  const int legend_top = pass.axis_top + kAxisHeight;
  if (!pass.Needs(QRect(0, legend_top, width(), 2 * kLegendLine))) return;
  int y = legend_top;
  int x = kMargin;
  p.setFont(small);
  auto swatch = [&](auto draw, const QString& text, int width = 22) {
    const QRect s(x, y + 3, width, kLegendLine - 6);
    draw(s);
    p.setPen(ink);
    const int w = QFontMetrics(small).horizontalAdvance(text);
    p.drawText(QRect(s.right() + 5, y, w + 2, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter, text);
    x = s.right() + 5 + w + 16;
  };
  const QColor sample = kSlotColours[0];
  swatch([&](QRect s) { p.fillRect(s, sample); }, "on throttle");
  swatch(
      [&](QRect s) {
        QColor light = sample;
        light.setAlpha(70);
        p.fillRect(s, light);
        Hatch(p, s, sample, false, 5.0);
      },
      "off throttle (hatched)");
  swatch(
      [&](QRect s) {
        p.fillRect(QRect(s.left(), s.top() + s.height() / 2, s.width(), s.height() - s.height() / 2), sample);
        p.fillRect(QRect(s.left() + s.width() / 2, s.top(), s.width() - s.width() / 2, s.height()), sample);
      },
      QString::fromUtf8("height: loudness (full at 0 dB, low at \u221240 dB)"));
  swatch(
      [&](QRect s) {
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawLine(s.center().x(), s.top(), s.center().x(), s.bottom());
      },
      "crossfade span");
  y += kLegendLine;
  x = kMargin;
  swatch(
      [&](QRect s) {
        p.setPen(QPen(sample, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(s.adjusted(0, 0, -1, -1));
      },
      "muted by a clear ENABLE box");
  swatch(
      [&](QRect s) {
        p.fillRect(s, sample);
        DrawTag(p, QRectF(s).adjusted(-2, 0, 0, 0), "own rate", ink, nullptr);
      },
      "pitch does not follow the speed", QFontMetrics(small).horizontalAdvance("own rate") + 8);
  swatch(
      [&](QRect s) {
        p.fillRect(s, QColor(kFailColour.red(), kFailColour.green(), kFailColour.blue(), 40));
        Hatch(p, s, kFailColour, true, 6.0);
      },
      "the mixer fails here");
  if (!m_other_name.isEmpty()) {
    swatch(
        [&](QRect s) {
          p.setPen(Thin(ink, Qt::DotLine));
          p.setBrush(Qt::NoBrush);
          p.drawRect(QRectF(s).adjusted(0.5, 0.5, -0.5, -0.5));
        },
        QString("%1 where it differs (dotted)").arg(m_other_name));
  }
  if (m_proposal) {
    swatch(
        [&](QRect s) {
          QPen pen(kProposalColour, 2, Qt::DashLine);
          pen.setCosmetic(true);
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          p.drawRect(QRectF(s).adjusted(1, 1, -1, -1));
        },
        "proposed from the recordings (dashed)");
  }
}

QString RpmMapWidget::ToolTipAt(const QPoint& pos) {
  EnsureBuilt();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (QRect(kMargin, BandRect(slot, kOnThrottle).top(), kNameWidth, 2 * kRowHeight).contains(pos)) {
      QString text = QString("Snd%1: %2").arg(slot).arg(m_names[slot]);
      if (!m_name_details[slot].isEmpty()) text += "\n" + m_name_details[slot];
      return text;
    }
    if (MeterRect(slot).contains(pos)) {
      if (!m_meter[slot]) return QString("Snd%1: nothing sent yet").arg(slot);
      return QString("Snd%1: %2 (%3) sent to the sound bank").arg(slot).arg(DbText(*m_meter[slot])).arg(*m_meter[slot]);
    }
    for (int throttle : {kOnThrottle, kOffThrottle}) {
      if (!BandRect(slot, throttle).contains(pos)) continue;
      const RpmMap& map = m_content.map;
      if (!m_content.problem.empty() || map.Columns() == 0)
        return QString::fromStdString("invalid: " + m_content.problem);
      const QRect area = BandArea();
      const int n = map.Columns();
      const int column =
          n == 1
              ? 0
              : std::clamp(static_cast<int>(std::lround((pos.x() - area.left()) * (n - 1.0) / area.width())), 0, n - 1);
      const RpmMapCell& cell = map.At(slot, throttle, column);
      QString what;
      switch (cell.kind) {
        case RpmMapCell::Kind::LeftAlone:
          what = "left alone (keeps its last rate and volume)";
          break;
        case RpmMapCell::Kind::Silenced:
          what = "silent";
          break;
        case RpmMapCell::Kind::Failed:
          what = "the mixer fails: " + QString::fromStdString(map.failure);
          break;
        case RpmMapCell::Kind::NotReached:
          what = "not set: the pass failed at an earlier slot";
          break;
        case RpmMapCell::Kind::Heard:
          what = m_content.enabled[slot] ? QString("%1 (%2)").arg(DbText(cell.volume)).arg(cell.volume)
                                         : QString("muted by its clear ENABLE box");
          what += cell.pitched ? QString(", %1 Hz").arg(cell.frequency) : QString(", at its own rate");
          break;
      }
      return QString("Snd%1 (%2), %3 at %4 rpm: %5")
          .arg(slot)
          .arg(TypeText(m_content.values[slot][kType]))
          .arg(throttle == kOnThrottle ? "on throttle" : "off throttle")
          .arg(map.rpm[static_cast<size_t>(column)])
          .arg(what);
    }
  }
  return {};
}

void RpmMapWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    for (auto& cache : m_text_cache) cache.clear();
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_still_dirty = true;
  QWidget::changeEvent(event);
}

bool RpmMapWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace vornak
