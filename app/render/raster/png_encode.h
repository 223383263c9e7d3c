// A PNG writer for large opaque pictures: the rows deflated in blocks on several threads at once
// and joined into one zlib stream.
#pragma once

#include <QByteArray>

class QImage;

namespace render {

// The image as the bytes of an 8-bit RGB PNG file (alpha dropped: meant for opaque pictures).
// Qt's own writer filters every row five ways and deflates on one thread, some half a second for
// a 4K page; here the rows are left unfiltered, which for the flat areas of a chart costs little
// in size, and blocks of them are shared out over the painting threads (render::shareOut), the
// calling thread taking blocks too, so it never waits for a pool that has no thread free. Empty
// for a null image, or when deflating fails.
QByteArray encodeOpaquePng(const QImage& image);

}  // namespace render
