// Recognition accuracy on generated hand-drawn ink: what the editor would make of each drawing,
// per kind, printed as a table, with a floor per kind held a few points below what it reaches.
#include <gtest/gtest.h>

#include <QMap>
#include <cstdio>

#include "arch/arch_recognizer.h"
#include "arch/arch_symbol_recognizer.h"
#include "ink_generator.h"

using ink::InkKind;
using ink::InkSample;

namespace {

struct Outcome {
  std::optional<ArchShapeType> type;
  int dir = 0;
  bool arrow = false;
  QString symbolId;

  QString text() const {
    if (!type) return QStringLiteral("none");
    if (*type == ArchShapeType::symbol) return symbolId;
    QString s = archShapeTypeName(*type);
    if (*type == ArchShapeType::triangle) s += QString::number(dir);
    if (arrow) s += QStringLiteral("+arrow");
    return s;
  }
};

// What the editor makes of one drawing. The matcher is asked first, as the batch run does, so a
// shape taken for a symbol counts as wrong. One stroke is then recognised by itself; two are
// recognised one by one and may pair into a cylinder in either order, else they are joined as
// unrecognised ink is. More strokes are for the matcher alone.
Outcome readLikeTheEditor(const QList<ArchPoints>& strokes) {
  Outcome o;
  if (const auto m = recognizeArchSymbol(strokes, SymbolCache::all())) {
    o.type = ArchShapeType::symbol;
    o.symbolId = m->symbol.id;
    return o;
  }
  std::optional<ArchRecognition> r;
  if (strokes.size() == 1) {
    r = recognizeArchStroke(strokes[0]);
  } else if (strokes.size() == 2) {
    const auto first = recognizeArchStroke(strokes[0]);
    const auto second = recognizeArchStroke(strokes[1]);
    if (first && second) {
      r = archCylinderFromRecognitions(*first, *second);
      if (!r) r = archCylinderFromRecognitions(*second, *first);
    } else {
      r = recognizeArchStrokes(strokes);
    }
  }
  if (r) {
    o.type = r->type;
    o.dir = r->dir;
    o.arrow = r->arrow;
  }
  return o;
}

// The first library symbol drawn exactly like the one with this id: the coils share an outline.
QString expectedSymbol(const QString& id) {
  const ArchPoints mine = arch::_sampleSymbol(*SymbolCache::byId(id));
  for (const LibSymbol& s : SymbolCache::all())
    if (arch::_sampleSymbol(s) == mine) return s.id;
  return id;
}

bool isRight(const InkSample& s, const Outcome& o) {
  if (!s.expected) return !o.type;
  if (o.type != s.expected) return false;
  switch (*s.expected) {
    case ArchShapeType::triangle:
      return o.dir == s.dir;
    case ArchShapeType::line:
      return o.arrow == s.arrow;
    case ArchShapeType::symbol:
      return o.symbolId == expectedSymbol(s.symbolId);
    default:
      return true;
  }
}

}  // namespace

TEST(InkAccuracy, PerKindOnGeneratedInk) {
  // Floors in percent, a few points below what the generator's ink reaches.
  const struct {
    InkKind kind;
    double floor;
  } kinds[] = {
      {InkKind::rect, 94},     {InkKind::roundRect, 96},
      {InkKind::ellipse, 96},  {InkKind::circle, 96},
      {InkKind::triangle, 96}, {InkKind::diamond, 96},
      {InkKind::hexagon, 95},  {InkKind::cloud, 96},
      {InkKind::cylinder, 96}, {InkKind::cylinderTwoStrokes, 96},
      {InkKind::line, 96},     {InkKind::arrow, 96},
      {InkKind::polyline, 94}, {InkKind::curve, 93},
      {InkKind::symbol, 82},   {InkKind::scribble, 96},
  };
  constexpr int kDrawings = 120;
  constexpr int kPerSymbol = 15;  // of each of the fourteen

  ink::InkGenerator gen(20240917);
  std::printf("\n  %-22s %9s %7s   mistakes\n", "kind", "accuracy", "floor");
  for (const auto& k : kinds) {
    QList<InkSample> samples;
    if (k.kind == InkKind::symbol) {
      for (const LibSymbol& s : SymbolCache::all())
        for (int i = 0; i < kPerSymbol; ++i) samples.append(gen.symbol(s));
    } else {
      for (int i = 0; i < kDrawings; ++i) samples.append(gen.sample(k.kind));
    }
    int right = 0;
    QMap<QString, int> wrong;
    for (const InkSample& s : samples) {
      const Outcome o = readLikeTheEditor(s.strokes);
      if (isRight(s, o))
        ++right;
      else
        ++wrong[o.text()];
    }
    const double accuracy = 100.0 * right / double(samples.size());
    QString mistakes;
    for (auto it = wrong.cbegin(); it != wrong.cend(); ++it)
      mistakes += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    std::printf("  %-22s %8.1f%% %6.0f%%  %s\n", qPrintable(ink::inkKindName(k.kind)), accuracy,
                k.floor, qPrintable(mistakes));
    EXPECT_GE(accuracy, k.floor) << ink::inkKindName(k.kind).toStdString();
  }
  std::fflush(stdout);
}
