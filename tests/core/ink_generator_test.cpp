// Tests for the synthetic ink generator itself: one seed always draws the same ink, and the ink
// is spaced as the editor's pen input is.
#include "ink_generator.h"

#include <gtest/gtest.h>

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
