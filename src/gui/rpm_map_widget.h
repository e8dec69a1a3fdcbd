#pragma once
// The Editor's RPM map: for each slot a band over the slider's speed range where it is
// heard, its height the loudness the mixer gives (on throttle solid, off throttle
// hatched), and during a preview a needle at the engine speed and a meter per slot of
// the volume last sent to the sound bank. Drawn with QPainter, as vectors, so it stays
// sharp at any scale factor.
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "editor/editor_core.h"
#include "gui/kept_pictures.h"

class QPainter;
class QPen;

namespace vornak {

class RpmMapWidget : public QWidget {
 public:
  // Builds the map for a number of columns (one per device pixel of the band area).
  using Builder = std::function<GridMap(int columns)>;

  explicit RpmMapWidget(QWidget* parent = nullptr);

  void SetBuilder(Builder builder);
  // The other setting of an A/B comparison, drawn as an outline over the bands (none
  // while there is no comparison).
  using OtherBuilder = std::function<std::optional<GridMap>(int columns)>;
  void SetOtherBuilder(OtherBuilder builder);
  const std::optional<GridMap>& OtherContent();
  // A proposal from the recordings, drawn as a dashed outline of its whole bands over
  // today's (none while nothing is proposed).
  void SetProposalBuilder(OtherBuilder builder);
  const std::optional<GridMap>& ProposalContent();
  // The other setting's name ("B") for the legend's entry of its outline; empty: no
  // entry, as while there is no comparison.
  void SetOtherName(const QString& name);
  QString OtherName() const { return m_other_name; }
  // The grid or the ENABLE boxes changed: the map is built again before it is next
  // drawn or read, once however many changes come first.
  void Invalidate();
  // The legend's name of the slot's recording, and what its tooltip adds (its check).
  void SetRecordingName(int slot, const QString& name, const QString& detail = QString());
  QString RecordingName(int slot) const { return m_names[slot]; }
  QString RecordingDetail(int slot) const { return m_name_details[slot]; }

  // What a mixing pass sent: moves the needle and the meters, redrawing only those
  // whose value changed. A slot the pass left alone keeps its last value.
  void ShowSent(int16_t engine_rpm, const PassSent& sent);
  // The preview ended: no needle, meters blank.
  void ClearSent();

  // The map as drawn, built afresh when out of date.
  const GridMap& Content();
  int Columns() const;
  bool Previewing() const { return m_previewing; }
  int16_t NeedleRpm() const { return m_needle_rpm; }
  // The volume the meter of `slot` shows; none before the preview set it.
  std::optional<int32_t> MeterVolume(int slot) const { return m_meter[slot]; }

  // Geometry, in the widget's coordinates.
  QRect BandArea() const;
  QRect BandRect(int slot, int throttle) const;
  QRect MeterRect(int slot) const;
  // The strip the needle at `rpm` occupies, its label included.
  QRect NeedleRect(int16_t rpm) const;
  QRect MeterHeaderRect() const;
  // The part of the speed axis the needle's label at `rpm` redraws, the tick labels it
  // hides included.
  QRect NeedleAxisRect(int16_t rpm) const;
  // The needle's speed label box on the axis.
  QRect NeedleLabelRect(int16_t rpm);
  // Where the speed axis's tick label of `rpm` is drawn.
  QRectF TickLabelBox(int rpm);
  double XOf(double rpm) const;

  // The map as one paint draws it whole, without the pictures a pass keeps: what the
  // window must show however many passes came before.
  QImage DrawnWhole();

  // Paint events so far and the region of the last one: what a change redrew.
  int PaintCount() const { return m_paint_count; }
  QRegion LastPaintRegion() const { return m_last_paint; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void EnsureBuilt();
  // The map without what a preview pass moves, drawn again only when something else
  // changed: a pass then copies it where it redraws and draws the moving parts on it.
  void EnsureStill();
  // What a pass moves: the needle (with the tick labels its label hides) and the
  // meters, each drawn only where `dirty` needs it.
  struct Moving {
    bool needle = true;
    std::array<bool, kSlotCount> meters{true, true, true, true, true, true, true};
  };
  void Paint(QPainter& p, const QRegion& dirty, const std::optional<Moving>& moving);
  // A picture of `rect` as the still map with what moves drawn over it.
  struct Tile {
    QRect rect;
    QPixmap pixels;
  };
  Tile MakeTile(const QRect& rect, const Moving& moving);
  // The kept pictures the next paint copies instead of drawing; empty where it draws.
  std::vector<const Tile*> TilesForPaint(const QRegion& dirty, Moving& drawn);
  // `text` laid out in the small font (or the bold one), kept for the next paint.
  const QStaticText& Text(const QString& text, bool bold);
  // A small label on a light box at the start of `room`, when it fits; only where
  // `dirty` needs it.
  void DrawTag(QPainter& p, const QRectF& room, const QString& text, const QColor& ink, const QRegion* dirty);
  QString ToolTipAt(const QPoint& pos);

  // The parts of a paint event, in the order paintEvent draws them.
  struct PaintPass;
  void PaintBackground(const PaintPass& pass);
  void PaintHeaders(const PaintPass& pass);
  // The slot's number, type and recording, and "on" and "off" before its rows.
  void PaintSlotLabel(const PaintPass& pass, int slot);
  // One row's bands, hatched off throttle, and the tags that say what they mean.
  void PaintBandRow(const PaintPass& pass, int slot, int throttle);
  // The other setting's bands of that row, as outlines.
  void PaintOtherRow(const PaintPass& pass, int slot, int throttle);
  void PaintProposalRow(const PaintPass& pass, int slot, int throttle);
  // `whole`: every column where the outline's setting hears the slot; else only where
  // that differs from the bands drawn.
  void PaintOutlineRow(const PaintPass& pass, int slot, int throttle, const std::optional<GridMap>& outline,
                       const QPen& pen, bool whole);
  void PaintCrossfadeSpan(const PaintPass& pass);
  // Instead of the bands' marks when there is no map.
  void PaintProblem(const PaintPass& pass);
  void PaintSpeedAxis(const PaintPass& pass);
  // Over the still map's axis: clears the tick labels the needle's label would touch.
  void PaintHiddenTicks(const PaintPass& pass);
  std::vector<int> TickSpeeds() const;
  void PaintNeedle(const PaintPass& pass);
  void PaintMeterTracks(const PaintPass& pass);
  void PaintMeter(const PaintPass& pass, int slot);
  QRect MeterTrack(int slot) const;
  // A meter's line: the slot and the volume it was last sent.
  QString MeterText(int slot);
  void PaintLegend(const PaintPass& pass);

  // Columns first..last of one row that draw alike.
  struct Run {
    int first;
    int last;
  };

  Builder m_builder;
  GridMap m_content;
  OtherBuilder m_other_builder;
  std::optional<GridMap> m_other;
  OtherBuilder m_proposal_builder;
  std::optional<GridMap> m_proposal;
  std::array<std::array<std::vector<Run>, 2>, kSlotCount> m_runs;
  bool m_dirty = true;
  int m_built_columns = 0;
  std::array<QString, kSlotCount> m_names;
  QString m_other_name;
  std::array<QString, kSlotCount> m_name_details;
  bool m_previewing = false;
  int16_t m_needle_rpm = 0;
  std::array<std::optional<int32_t>, kSlotCount> m_meter{};
  std::array<QHash<QString, QStaticText>, 2> m_text_cache;
  std::array<QHash<int32_t, QString>, kSlotCount> m_meter_texts;
  struct StillKey {
    QSize pixels;
    qreal dpr;
    qint64 palette;
    bool enabled;
    bool active;
    bool previewing;  // the meters' heading says so
    bool operator==(const StillKey&) const = default;
  };
  QPixmap m_still;
  std::optional<StillKey> m_still_key;
  bool m_still_dirty = true;
  // Pictures over the still map, dropped with it: the needle at a speed (its strip and
  // its part of the axis) and each meter at a volume.
  KeptPictures<int16_t, std::array<Tile, 2>> m_needle_tiles;
  std::array<KeptPictures<std::optional<int32_t>, Tile>, kSlotCount> m_meter_tiles;
  int m_paint_count = 0;
  QRegion m_last_paint;
};

}  // namespace vornak
