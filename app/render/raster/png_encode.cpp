// The block-parallel PNG writer, see png_encode.h.
#include "render/raster/png_encode.h"

#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "render/raster/strip_paint.h"

namespace render {

namespace {

// Rows of one block: large enough that the per-block flush costs nothing in size, small enough
// that a 4K page gives every thread a few.
constexpr int kBlockRows = 64;

struct Block {
  int top = 0;
  int rows = 0;
  bool last = false;
  std::vector<unsigned char> deflated;
  uLong adler = 1;
  uLong rawLength = 0;
  bool failed = false;
};

void putBigEndian(QByteArray& out, quint32 v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

void putChunk(QByteArray& out, const char* type, const QByteArray& data) {
  putBigEndian(out, static_cast<quint32>(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                          static_cast<uInt>(out.size() - start));
  putBigEndian(out, static_cast<quint32>(crc));
}

// The block's rows, each an unfiltered scanline (filter byte 0, then red, green, blue), deflated
// raw: ended with a full flush so that the blocks join into one stream, the last one finished.
void deflateBlock(const QImage& image, Block& b) {
  const int w = image.width();
  const size_t line = 1 + 3 * static_cast<size_t>(w);
  std::vector<unsigned char> raw(line * static_cast<size_t>(b.rows));
  for (int r = 0; r < b.rows; ++r) {
    const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(b.top + r));
    unsigned char* out = raw.data() + line * static_cast<size_t>(r);
    *out++ = 0;
    for (int x = 0; x < w; ++x) {
      *out++ = static_cast<unsigned char>(qRed(px[x]));
      *out++ = static_cast<unsigned char>(qGreen(px[x]));
      *out++ = static_cast<unsigned char>(qBlue(px[x]));
    }
  }
  b.rawLength = static_cast<uLong>(raw.size());
  b.adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    b.failed = true;
    return;
  }
  b.deflated.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = b.deflated.data();
  z.avail_out = static_cast<uInt>(b.deflated.size());
  const int result = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
  b.failed = b.last ? result != Z_STREAM_END : (result != Z_OK || z.avail_in != 0);
  b.deflated.resize(b.deflated.size() - z.avail_out);
  deflateEnd(&z);
}

}  // namespace

QByteArray encodeOpaquePng(const QImage& source) {
  if (source.isNull()) return {};
  // In a premultiplied image the pixels of an opaque picture are their colours (a translucent one
  // would come out darker: not what this writer is for).
  const QImage image = source.format() == QImage::Format_RGB32 ||
                               source.format() == QImage::Format_ARGB32 ||
                               source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int h = image.height();
  std::vector<Block> blocks;
  for (int top = 0; top < h; top += kBlockRows) {
    blocks.push_back({top, std::min(kBlockRows, h - top)});
  }
  blocks.back().last = true;

  // Shared out over the painting threads, this one included.
  shareOut(blocks.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) deflateBlock(image, blocks[i]);
  });

  QByteArray stream;
  stream.append("\x78\x01", 2);  // deflate with a 32K window, fastest
  uLong adler = 1;
  for (const Block& b : blocks) {
    if (b.failed) return {};
    stream.append(reinterpret_cast<const char*>(b.deflated.data()),
                  static_cast<qsizetype>(b.deflated.size()));
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.rawLength));
  }
  putBigEndian(stream, static_cast<quint32>(adler));

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  putBigEndian(header, static_cast<quint32>(image.width()));
  putBigEndian(header, static_cast<quint32>(h));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", stream);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace render
