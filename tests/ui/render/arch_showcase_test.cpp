// The showcase diagram (every shape kind, the device glyphs, the symbols, dashed and labelled
// connectors, ink, two layers) read from its fixture and drawn in both colour sets; the pictures
// are written beside the build for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "arch/arch_models.h"
#include "paint_probe.h"
#include "render/arch_painter.h"
#include "theme/tokens.h"

namespace {

ArchDoc showcase() {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/showcase.arch.json"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("showcase fixture missing");
  return ArchDoc::decode(f.readAll().toStdString());
}

TEST(ArchShowcase, FixtureReadsBackAsWritten) {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/showcase.arch.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_EQ(ArchDoc::decode(text).encode(), text);
}

TEST(ArchShowcase, DrawsInBothColourSets) {
  ArchDoc doc = showcase();
  doc.zoom = 1.2;
  doc.panX = (1920 - 1189 * 1.2) / 2;
  doc.panY = (1080 - 841 * 1.2) / 2;
  const QString dir = QStringLiteral(VELQUOR_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  for (const auto& [name, tokens] :
       {std::pair{"dark", darkTokens}, std::pair{"light", lightTokens}}) {
    const QImage image = paint_probe::renderImage(tokens, [&](QPainter& p) {
      ArchPainterInputs in;
      in.cursorWorld = geom::Point{600, 300};
      ArchPainter(doc, tokens, in).paint(p, {1920, 1080});
    });
    EXPECT_TRUE(image.save(dir + QStringLiteral("/arch_showcase_%1.png").arg(name)));
  }
}

}  // namespace
