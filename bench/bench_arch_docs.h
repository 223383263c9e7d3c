// The large architecture diagram the painter and export benchmarks measure: 10,000 shapes of
// every kind in a 100 × 100 grid, 3,000 connectors and 500 ink strokes.
#pragma once

#include <QRandomGenerator>
#include <algorithm>

#include "arch/arch_models.h"
#include "library/symbol_library.h"

namespace bench_arch_docs {

// Builds one synthetic diagram for benchmarks to share. Shapes come first, because connectors copy
// ids and centres from finished shapes; the hub's own connectors follow, then random ones that
// avoid the hub, and last the ink strokes, which refer to nothing. One fixed-seed generator feeds
// the random choices, so an added draw shifts those after it.
constexpr int kColumns = 100;
constexpr double kPitchX = 110, kPitchY = 70;
constexpr int kHub = 5050;  // the dragged shape, with 20 connectors

inline const ArchColor kColours[] = {0xFF3B82F6, 0xFF10B981, 0xFFF59E0B, 0xFFEC4899,
                                     0xFF8B5CF6, 0xFF06B6D4, 0xFFEF4444, 0xFF64748B};

inline ArchConnector connect(int id, const ArchShape& a, const ArchShape& b) {
  ArchConnector c;
  c.id = QStringLiteral("C%1").arg(id);
  c.fromId = a.id;
  c.from = a.rect.center();
  c.toId = b.id;
  c.to = b.rect.center();
  c.route = ArchRoute::ortho;
  return c;
}

// Shapes in a 100 × 100 grid, every kind in turn with labels on most; connectors mostly to
// near neighbours, a few further across, a tenth dashed and a third labelled; ink scribbles.
inline ArchDoc largeDoc() {
  QRandomGenerator rng(7);
  ArchDoc d;
  const QList<LibSymbol>& symbols = SymbolCache::all();
  for (int i = 0; i < 10000; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
    const double x = (i % kColumns) * kPitchX + 10, y = (i / kColumns) * kPitchY + 10;
    // Widths run from 50 to 89 and heights from 30 to 54, below the 110 by 70 pitch, so
    // neighbouring rectangles never overlap.
    const double w = 50 + rng.bounded(40), h = 30 + rng.bounded(25);
    s.rect = geom::Rect::fromLTWH(x, y, w, h);
    s.stroke = kColours[i % 8];
    // Keeps the stroke's low 24 bits under a top byte of 0x26: 0xFF3B82F6 gives 0x263B82F6.
    s.fill = (s.stroke & 0x00FFFFFF) | 0x26000000;
    if (s.type == ArchShapeType::roundRect) s.radius = 10;
    if (s.type == ArchShapeType::triangle) s.dir = i % 4;
    if (s.type == ArchShapeType::line) {
      s.a = s.rect.topLeft();
      s.b = s.rect.bottomRight();
      s.arrow = true;
      s.fill = 0;
      s.strokeWidth = 2.4;
    }
    if (s.type == ArchShapeType::polyline || s.type == ArchShapeType::curve) {
      s.pts = {s.rect.bottomLeft(), {x + w / 3, y}, {x + 2 * w / 3, y + h}, s.rect.topRight()};
      s.fill = 0;
      s.strokeWidth = 2.4;
    }
    if (s.type == ArchShapeType::text) s.fill = 0;
    if (s.type == ArchShapeType::symbol) s.symbolId = symbols[i % symbols.size()].id;
    if (i % 5 != 0 || s.type == ArchShapeType::text) s.text = QStringLiteral("服务 %1").arg(i + 1);
    d.shapes.append(s);
  }
  // Clamping maps a position beyond the grid to its edge, so callers may pass any offset: column
  // 102 becomes 99.
  const auto at = [&](int col, int row) -> const ArchShape& {
    return d.shapes[std::clamp(row, 0, 99) * kColumns + std::clamp(col, 0, 99)];
  };
  const ArchShape& hub = d.shapes[kHub];
  for (int k = 0; k < 20; ++k) {
    // Columns run 48 to 52 and rows 47, 49, 51 and 53 around the hub at column 50, row 50; column
    // 50 is swapped for 53, giving 20 distinct targets, none straight above or below.
    const int col = kHub % kColumns + (k % 5) - 2, row = kHub / kColumns + (k / 5) * 2 - 3;
    d.connectors.append(connect(k + 1, hub, at(col == kHub % kColumns ? col + 3 : col, row)));
  }
  for (int k = 20; k < 3000; ++k) {
    const int i = static_cast<int>(rng.bounded(10000));
    const int col = i % kColumns, row = i / kColumns;
    const ArchShape& a = d.shapes[i];
    // Most lead to a neighbour; one in twenty further across the diagram.
    const int reach = rng.bounded(20) == 0 ? 15 : 3;
    const ArchShape& b = at(col + static_cast<int>(rng.bounded(2 * reach + 1)) - reach,
                            row + static_cast<int>(rng.bounded(2 * reach + 1)) - reach);
    // Comparing addresses works because all three refer to elements of the same list. A rejected
    // pair is redrawn under the same k, so ids stay gapless and the hub keeps its 20.
    if (&a == &hub || &b == &hub || &a == &b) {
      --k;
      continue;
    }
    ArchConnector c = connect(k + 1, a, b);
    c.dashed = k % 10 == 0;
    if (k % 3 == 0) c.label = QStringLiteral("调用 %1").arg(k);
    d.connectors.append(c);
  }
  for (int k = 0; k < 500; ++k) {
    ArchStroke s;
    s.id = QStringLiteral("K%1").arg(k + 1);
    s.color = kColours[k % 8];
    double x = rng.bounded(10800) + 50, y = rng.bounded(6800) + 50;
    for (int p = 0; p < 40; ++p) {
      s.pts.append({x, y});
      // x changes by -2 to 6 and y by -4 to 4, so a scribble drifts right by about 2 a point.
      x += rng.bounded(9) - 2;
      y += rng.bounded(9) - 4;
    }
    d.strokes.append(s);
  }
  return d;
}

}  // namespace bench_arch_docs
