#pragma once
// The Editor's engine speed scroll bar, reachable with Tab. Its keys move the thumb as
// the desktop's scroll bars do: Left, Up, Page Up and Home towards the left end, Right,
// Down, Page Down and End towards the right, by the small and large changes that
// Slider Play sets. (Qt's own keys move a horizontal bar the other way.) It shows a
// focus ring, and repaints cheaply while a preview drags it.
#include <QScrollBar>

namespace vornak {

class CachingScrollBarStyle;

class SpeedScrollBar : public QScrollBar {
 public:
  SpeedScrollBar();
  // Whether the last paint drew the bar from its kept pictures (for tests and benchmarks).
  bool LastPaintUsedCache() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CachingScrollBarStyle* m_style;
};

}  // namespace vornak
