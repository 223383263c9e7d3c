// Tests for the synthetic ink generator itself: one seed always draws the same ink, and the ink
// is spaced as the editor's pen input is.
#include "ink_generator.h"

#include <gtest/gtest.h>

#include <cmath>

using ink::InkKind;
using ink::InkSample;

TEST(InkGenerator, TheSameSeedDrawsTheSameInk) {
  ink::InkGenerator a(7), b(7), c(8);
  for (InkKind kind : {InkKind::rect, InkKind::cylinderTwoStrokes, InkKind::scribble}) {
    const InkSample sa = a.sample(kind), sb = b.sample(kind), sc = c.sample(kind);
    EXPECT_EQ(sa.strokes, sb.strokes);
    EXPECT_NE(sa.strokes, sc.strokes);
  }
}

TEST(InkGenerator, DrawsAsThePenDoes) {
  // The editor keeps a pen point only when it is more than 1.1 from the last one.
  ink::InkGenerator g(11);
  for (int k = 0; k <= int(InkKind::scribble); ++k) {
    const InkSample s = g.sample(InkKind(k));
    ASSERT_FALSE(s.strokes.isEmpty());
    for (const ArchPoints& stroke : s.strokes) {
      // A symbol's shortest parts (the earth symbol's last bar is a tenth of it) may be drawn
      // with a couple of points only.
      ASSERT_GE(stroke.size(), s.kind == InkKind::symbol ? 2 : 5) << s.how.toStdString();
      for (qsizetype i = 1; i < stroke.size(); ++i)
        EXPECT_GT(geom::Offset::dist(stroke[i - 1], stroke[i]), 1.1) << s.how.toStdString();
    }
  }
}

TEST(InkGenerator, HandDrawnInkIsWhatADeviceDelivers) {
  // Whole screen pixels at the drawing's zoom, the canvas's 1.1-unit filter, pauses of 0.1 to
  // 2 s between strokes besides the time each takes to draw, and a sheet's drawings side by side
  // without touching.
  ink::InkGenerator g(13);
  QList<ink::InkDrawing> drawings;
  for (const LibSymbol& s : SymbolCache::all()) drawings.append(g.handDrawn(s));
  for (InkKind k : {InkKind::rect, InkKind::arrow, InkKind::scribble})
    drawings.append(g.handDrawn(k));
  const ink::InkSheet sheet = g.sheet();
  ASSERT_GE(sheet.drawings.size(), 3);
  ASSERT_LE(sheet.drawings.size(), 5);
  for (const ink::InkDrawing& d : sheet.drawings) {
    EXPECT_EQ(d.zoom, sheet.zoom);
    drawings.append(d);
  }
  for (const ink::InkDrawing& d : drawings) {
    const std::string how = d.sample.how.toStdString();
    EXPECT_GE(d.zoom, 0.4) << how;
    EXPECT_LE(d.zoom, 2.5) << how;
    for (qsizetype i = 0; i < d.sample.strokes.size(); ++i) {
      const ArchPoints& stroke = d.sample.strokes[i];
      for (qsizetype k = 0; k < stroke.size(); ++k) {
        const double px = stroke[k].x * d.zoom, py = stroke[k].y * d.zoom;
        EXPECT_NEAR(px, std::round(px), 1e-6) << how;
        EXPECT_NEAR(py, std::round(py), 1e-6) << how;
        if (k > 0) {
          EXPECT_GT(geom::Offset::dist(stroke[k - 1], stroke[k]), 1.1) << how;
        }
      }
      if (i > 0) {
        EXPECT_GE(d.gapsMs[i] - d.drawMs[i], 100) << how;
        EXPECT_LE(d.gapsMs[i] - d.drawMs[i], 2000) << how;
        EXPECT_GT(d.drawMs[i], 0) << how;
      }
    }
  }
  for (qsizetype i = 1; i < sheet.drawings.size(); ++i) {
    double right = -1e9, left = 1e9;
    for (const ArchPoints& p : sheet.drawings[i - 1].sample.strokes)
      for (const auto& q : p) right = std::max(right, q.x * sheet.zoom);
    for (const ArchPoints& p : sheet.drawings[i].sample.strokes)
      for (const auto& q : p) left = std::min(left, q.x * sheet.zoom);
    EXPECT_GE(left - right, 29) << i;
    EXPECT_LE(left - right, 151) << i;
  }
}
