// Builds the executable's icon file: the program's logo drawn at 16 to 256 pixels, each image a
// 32-bit PNG inside one .ico file.
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cstdio>

#include "ui/shell/app_logo.h"

namespace {

void putU16(QByteArray& out, quint16 v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}

void putU32(QByteArray& out, quint32 v) {
  putU16(out, static_cast<quint16>(v & 0xFFFF));
  putU16(out, static_cast<quint16>(v >> 16));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);

  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  QList<QByteArray> images;
  for (int size : sizes) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ui::paintLogo(painter, size);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return 1;
    images.append(png);
  }

  // The icon directory: a header, one entry an image (a size of 256 is written as 0), the images.
  QByteArray ico;
  putU16(ico, 0);
  putU16(ico, 1);
  putU16(ico, static_cast<quint16>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    const int size = sizes[i];
    ico.append(static_cast<char>(size >= 256 ? 0 : size));
    ico.append(static_cast<char>(size >= 256 ? 0 : size));
    ico.append('\0');  // no palette
    ico.append('\0');
    putU16(ico, 1);   // planes
    putU16(ico, 32);  // bits per pixel
    putU32(ico, static_cast<quint32>(images[i].size()));
    putU32(ico, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  for (const QByteArray& png : images) ico.append(png);

  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
