// Small pieces of pixel arithmetic that the image-side drawing (lines, laid texts) shares.
#pragma once

#include <QImage>
#include <cstdint>

namespace render {

// Each of the four bytes of x times a / 255, rounded, two bytes at a time.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// A transparent premultiplied picture of w × h pixels at the dots per metre given, to render
// into (a text at the same dpi takes the same pixel size there).
inline QImage blankPicture(int w, int h, int dotsPerMeterX, int dotsPerMeterY) {
  QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
  picture.setDotsPerMeterX(dotsPerMeterX);
  picture.setDotsPerMeterY(dotsPerMeterY);
  picture.fill(Qt::transparent);
  return picture;
}

}  // namespace render
