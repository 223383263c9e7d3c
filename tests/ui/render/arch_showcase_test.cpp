// The showcase diagram (every shape kind, the device glyphs, the symbols, dashed and labelled
// connectors, ink, two layers) read from its fixture and drawn in both colour sets; the pictures
// are written beside the build for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <algorithm>

#include "arch/arch_models.h"
#include "library/symbol_library.h"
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

TEST(ArchShowcase, FixtureHoldsEveryKindOfItem) {
  const ArchDoc doc = showcase();
  QSet<int> kinds;
  QSet<QString> symbols;
  for (const ArchShape& s : doc.shapes) {
    kinds.insert(static_cast<int>(s.type));
    if (s.type == ArchShapeType::symbol) symbols.insert(s.symbolId);
  }
  EXPECT_EQ(kinds.size(), kArchShapeTypeCount);
  QSet<QString> library;
  for (const LibSymbol& symbol : SymbolCache::all()) library.insert(symbol.id);
  EXPECT_EQ(symbols, library);
  EXPECT_TRUE(std::any_of(doc.connectors.begin(), doc.connectors.end(),
                          [](const ArchConnector& c) { return c.dashed && !c.label.isEmpty(); }));
  EXPECT_TRUE(std::any_of(doc.connectors.begin(), doc.connectors.end(),
                          [](const ArchConnector& c) { return !c.fromId; }));
  EXPECT_FALSE(doc.strokes.isEmpty());
  ASSERT_EQ(doc.layers.size(), 2);
  for (const QString& layer : {QStringLiteral("L0"), QStringLiteral("LY2")}) {
    EXPECT_TRUE(std::any_of(doc.shapes.begin(), doc.shapes.end(),
                            [&](const ArchShape& s) { return s.layerId == layer; }));
  }
}

TEST(ArchShowcase, DrawsInBothColourSets) {
  ArchDoc doc = showcase();
  doc.zoom = 1.2;
  doc.panX = (1920 - 1189 * 1.2) / 2;
  doc.panY = (1080 - 841 * 1.2) / 2;
  const QString dir = QStringLiteral(VELQUOR_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  for (const auto& [name, colours] :
       {std::pair{"dark", darkTokens}, std::pair{"light", lightTokens}}) {
    const auto& tokens = colours;  // clang 14's lambdas cannot capture a structured binding
    const QImage image = paint_probe::renderImage(tokens, [&](QPainter& p) {
      ArchPainterInputs in;
      in.cursorWorld = geom::Point{600, 300};
      ArchPainter(doc, tokens, in).paint(p, {1920, 1080});
    });
    EXPECT_TRUE(image.save(dir + QStringLiteral("/arch_showcase_%1.png").arg(name)));
  }
}

// Close up, with what the editor adds: a selection of a shape, a connector and ink, guides, a
// marquee, a stroke being drawn and a shape fading in.
TEST(ArchShowcase, CloseUpWithTheEditorsMarks) {
  ArchDoc doc = showcase();
  doc.zoom = 3;
  doc.panX = -280 * 3;
  doc.panY = -230 * 3;
  ArchPainterInputs in;
  in.selectedIds = {QStringLiteral("S13"), QStringLiteral("C12"), QStringLiteral("K1")};
  in.guideXs = {348};
  in.marquee = geom::Rect::fromLTRB(560, 250, 640, 300);
  in.draft = ArchPoints{{300, 560}, {320, 548}, {345, 552}, {370, 540}};
  ArchConversion conv;
  // A box drawn by hand, two thirds of the way to its recognised shape.
  conv.shape.id = QStringLiteral("S99");
  conv.shape.type = ArchShapeType::roundRect;
  conv.shape.rect = geom::Rect::fromLTWH(720, 352, 110, 56);
  conv.shape.radius = 10;
  conv.shape.text = QStringLiteral("新识别");
  conv.points = {{722, 354}, {790, 350}, {829, 356}, {832, 390}, {827, 409},
                 {760, 411}, {718, 406}, {721, 370}, {724, 355}};
  conv.startMs = 0;
  in.conversions = {conv};
  in.nowMs = 200;
  in.cursorWorld = geom::Point{500, 400};
  const QString dir = QStringLiteral(VELQUOR_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  for (const auto& [name, colours] :
       {std::pair{"dark", darkTokens}, std::pair{"light", lightTokens}}) {
    const auto& tokens = colours;  // clang 14's lambdas cannot capture a structured binding
    const QImage image = paint_probe::renderImage(tokens, [&](QPainter& p) {
      ArchPainter(doc, tokens, in).paint(p, {1920, 1080});
    });
    EXPECT_TRUE(image.save(dir + QStringLiteral("/arch_closeup_%1.png").arg(name)));
  }
}

}  // namespace
