#pragma once
// Comparing what widgets drew, pixel by pixel.
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace vornak::test {

// The largest difference of any channel of any pixel; -1 when the sizes differ.
inline int LargestDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  if (x.size() != y.size()) return -1;
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      for (int shift : {0, 8, 16, 24})
        largest = std::max(largest, std::abs(static_cast<int>((p[col] >> shift) & 0xff) -
                                             static_cast<int>((q[col] >> shift) & 0xff)));
  }
  return largest;
}

}  // namespace vornak::test
