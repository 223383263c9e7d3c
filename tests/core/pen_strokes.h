// Clean pen strokes drawn by the tests: straight runs through corners, boxes, ellipses, and
// library symbols drawn stroke by stroke in a box.
#pragma once

#include <QList>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "arch/arch_models.h"
#include "library/symbol_library.h"

namespace pen {

// Points every `step` (or closer, to land on each corner) along the path through the corners.
inline ArchPoints along(std::initializer_list<geom::Point> corners, double step = 2) {
  ArchPoints out;
  const std::vector<geom::Point> c(corners);
  if (c.empty()) return out;
  out.append(c.front());
  for (size_t i = 1; i < c.size(); ++i) {
    const geom::Offset d = c[i] - c[i - 1];
    const double len = std::hypot(d.x, d.y);
    const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    for (int k = 1; k <= n; ++k) out.append(c[i - 1] + d * (static_cast<double>(k) / n));
  }
  return out;
}

// A box drawn clockwise from its top-left corner, ending where it began.
inline ArchPoints box(double l, double t, double r, double b) {
  return along({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
}

// An ellipse drawn once round from its right-hand point.
inline ArchPoints ellipse(geom::Point c, double rx, double ry, int n = 96) {
  ArchPoints out;
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    out.append({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
  }
  return out;
}

// A point of a library drawing's 0..100 box laid into `r`.
inline geom::Point in(const geom::Rect& r, double x, double y) {
  return {r.left + x / 100 * r.width(), r.top + y / 100 * r.height()};
}

// A library symbol drawn into `r` as a careful hand would: lines that continue one another in
// one stroke, each box and circle in a stroke of its own; texts are not drawn.
inline QList<ArchPoints> symbol(const QString& id, const geom::Rect& r) {
  QList<ArchPoints> strokes;
  const LibSymbol* s = SymbolCache::byId(id);
  if (!s) return strokes;
  ArchPoints chain;
  auto flush = [&] {
    if (chain.size() >= 2) strokes.append(chain);
    chain.clear();
  };
  for (const SymPrim& p : s->prims) {
    if (p.kind == SymPrimKind::line || p.kind == SymPrimKind::polyline) {
      const geom::Point a = in(r, p.pts[0], p.pts[1]);
      if (chain.isEmpty() || geom::Offset::dist(chain.last(), a) > 0.5) {
        flush();
        chain.append(a);
      }
      for (qsizetype i = 2; i + 1 < p.pts.size(); i += 2) {
        ArchPoints run = along({chain.last(), in(r, p.pts[i], p.pts[i + 1])});
        run.removeFirst();
        chain.append(run);
      }
    } else if (p.kind == SymPrimKind::rect) {
      flush();
      const geom::Point tl = in(r, p.pts[0], p.pts[1]);
      const geom::Point br = in(r, p.pts[0] + p.pts[2], p.pts[1] + p.pts[3]);
      strokes.append(box(tl.x, tl.y, br.x, br.y));
    } else if (p.kind == SymPrimKind::circle) {
      flush();
      const double rr = p.r / 100 * (r.width() + r.height()) / 2;
      strokes.append(ellipse(in(r, p.pts[0], p.pts[1]), rr, rr));
    }
  }
  flush();
  return strokes;
}

// Strokes first..last (inclusive) drawn without lifting the pen.
inline ArchPoints joined(const QList<ArchPoints>& strokes, qsizetype first, qsizetype last) {
  ArchPoints out;
  for (qsizetype i = first; i <= last; ++i) out.append(strokes[i]);
  return out;
}

}  // namespace pen
