// Small pieces of pixel arithmetic that the image-side drawing (lines, laid texts) shares.
#pragma once

#include <QImage>
#include <QPainter>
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

// The 32-bit image the painter draws on, where its pixels can be written directly: no other
// device or pixel format and no clip. None elsewhere.
inline QImage* directImage(const QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image || painter.hasClipping()) {
    return nullptr;
  }
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ? image
                                                                                         : nullptr;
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
