// A line of text rendered once as coverage and laid on images again and again.
//
// Drawing a text with QPainter shapes it anew every time, which costs far more than laying its
// glyphs; the views draw the same labels frame after frame. A mask is what Qt's raster engine
// lays for one text at one size, scale and sub-pixel position, and laying it blends the colour
// as that engine blends its glyphs (with the same gamma on opaque pixels), so a text laid from a
// mask looks like the text drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace render {

struct TextMask {
  // The covered box, in device pixels from the pixel holding the text's origin (the start of
  // its baseline) when that origin lies on the pixel's corner plus the sub-pixel offset it was
  // rendered at.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width × height, row by row

  size_t bytes() const { return coverage.size() + sizeof(TextMask); }
};

// The text in `font` with its baseline's start at (x64 / 64, y64 / 64) of a device pixel (both
// in 0..63), under a painter scaled by `scale`, on an image of the dots per metre given (the
// font's points become pixels at its dpi). `ascent` and `advance` are the font's ascent and the
// text's width in the painter's units; they bound the box rendered.
TextMask makeTextMask(const QFont& font, const QString& text, double ascent, double descent,
                      double advance, double scale, int x64, int y64, int dotsPerMeterX,
                      int dotsPerMeterY);

// The mask laid on a 32-bit premultiplied (or RGB32) image in `colour`, its origin pixel at
// (x, y); what falls outside the image is left out.
void layTextMask(QImage& image, const TextMask& mask, int x, int y, const QColor& colour);

}  // namespace render
