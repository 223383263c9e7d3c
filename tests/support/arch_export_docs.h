// The architecture diagrams the export tests write and the outside readers read back: the two
// fixtures, the empty document, and one whose names and texts try every escape, whose layer
// names fall together once cleaned and whose items are too short to draw.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <stdexcept>
#include <utility>

#include "arch/arch_models.h"

namespace arch_export_docs {

inline ArchDoc fixture(const char* name) {
  QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(std::string("missing fixture ") + name);
  return ArchDoc::decode(f.readAll().toStdString());
}

inline ArchShape shape(const QString& id, ArchShapeType type, geom::Rect rect,
                       const QString& layer = QStringLiteral("L0")) {
  ArchShape s;
  s.id = id;
  s.type = type;
  s.rect = rect;
  s.layerId = layer;
  return s;
}

inline ArchLayer layer(const QString& id, const QString& name, ArchColor color,
                       bool visible = true) {
  ArchLayer l;
  l.id = id;
  l.name = name;
  l.color = color;
  l.visible = visible;
  return l;
}

// Texts with markup, control codes, a lone surrogate, an emoji, a literal "\U+" and line breaks
// of both kinds; layers named alike after cleaning, one hidden; a symbol not in the library;
// point lists of one point and none; an arrow too short to draw.
inline ArchDoc hostile() {
  using geom::Rect;
  ArchDoc d;
  d.layers = {layer(QStringLiteral("L0"), QStringLiteral("图层 1"), 0xFF4CC9F0),
              layer(QStringLiteral("L1"), QStringLiteral("图层/1"), 0xFFFFFFFF),
              layer(QStringLiteral("L2"), QStringLiteral("图层_1_2"), 0xFF000000),
              layer(QStringLiteral("L3"), QString(), 0xFF7C8DA6),
              layer(QStringLiteral("L4"), QStringLiteral("隐藏 <层>"), 0xFFF472B6, false),
              layer(QStringLiteral("L5"), QStringLiteral("😀 ∑"), 0xFF38BDF8)};
  ArchShape box =
      shape(QStringLiteral("S1"), ArchShapeType::roundRect, Rect::fromLTWH(100, 100, 160, 80));
  box.radius = 12;
  box.text = QStringLiteral("A&B <x> \"y\"\n第二行\r\n") + QString::fromUcs4(U"\U0001F600") +
             QStringLiteral(" \\U+4E00 \\M+1 ");
  ArchShape bell = shape(QStringLiteral("S2"), ArchShapeType::cloud,
                         Rect::fromLTWH(320, 90, 180, 110), QStringLiteral("L1"));
  bell.text =
      QStringLiteral("bell\x07 tab\t") + QChar(0xD800) + QStringLiteral("lone") + QChar(0xFFFE);
  ArchShape unknown = shape(QStringLiteral("S3"), ArchShapeType::symbol,
                            Rect::fromLTWH(560, 100, 80, 80), QStringLiteral("L2"));
  unknown.symbolId = QStringLiteral("no-such-symbol");
  unknown.text = QStringLiteral("未知图元");
  ArchShape dot = shape(QStringLiteral("S4"), ArchShapeType::polyline,
                        Rect::fromLTWH(700, 100, 0, 0), QStringLiteral("L3"));
  dot.pts = {{700, 100}};
  ArchShape curveDot = shape(QStringLiteral("S5"), ArchShapeType::curve,
                             Rect::fromLTWH(720, 100, 0, 0), QStringLiteral("L3"));
  curveDot.pts = {{720, 100}};
  ArchShape stub = shape(QStringLiteral("S6"), ArchShapeType::line, Rect::fromLTWH(740, 100, 0, 0),
                         QStringLiteral("L5"));
  stub.a = geom::Point{740, 100};
  stub.b = geom::Point{740.3, 100.4};
  stub.arrow = true;
  ArchShape hidden = shape(QStringLiteral("S7"), ArchShapeType::rect,
                           Rect::fromLTWH(100, 300, 100, 60), QStringLiteral("L4"));
  hidden.text = QStringLiteral("看不见");
  ArchShape stray = shape(QStringLiteral("S8"), ArchShapeType::diamond,
                          Rect::fromLTWH(300, 300, 120, 80), QStringLiteral("nowhere"));
  stray.text = QStringLiteral("无层");
  ArchShape flat =
      shape(QStringLiteral("S9"), ArchShapeType::cloud, Rect::fromLTWH(500, 300, 0, 40), QString());
  ArchShape tall = shape(QStringLiteral("S10"), ArchShapeType::text,
                         Rect::fromLTWH(600, 300, 200, 50), QStringLiteral("L5"));
  tall.fill = 0;
  tall.text = QStringLiteral("标题");
  d.shapes = {box, bell, unknown, dot, curveDot, stub, hidden, stray, flat, tall};

  ArchConnector link;
  link.id = QStringLiteral("C1");
  link.fromId = QStringLiteral("S1");
  link.from = box.rect.center();
  link.toId = QStringLiteral("S2");
  link.to = bell.rect.center();
  link.route = ArchRoute::ortho;
  link.label = QStringLiteral("调用 & <返回>\n二");
  link.layerId = QStringLiteral("L5");
  ArchConnector secret = link;
  secret.id = QStringLiteral("C2");
  secret.label = QStringLiteral("隐藏的连线");
  secret.layerId = QStringLiteral("L4");
  ArchConnector free;
  free.id = QStringLiteral("C3");
  free.from = {100, 500};
  free.to = {100, 500};  // both ends on one point: a route of one point
  free.label = QStringLiteral("点");
  free.dashed = true;
  d.connectors = {link, secret, free};

  ArchStroke one;
  one.id = QStringLiteral("K1");
  one.pts = {{900, 500}};
  one.layerId = QStringLiteral("L0");
  ArchStroke none;
  none.id = QStringLiteral("K2");
  none.layerId = QStringLiteral("L5");
  ArchStroke scribble;
  scribble.id = QStringLiteral("K3");
  scribble.pts = {{900, 520}, {930, 540}, {960, 515}, {990, 545}};
  scribble.color = 0x80FF8A5C;
  d.strokes = {one, none, scribble};
  return d;
}

// Every diagram the outside readers must accept, with a name for messages.
inline QList<std::pair<QString, ArchDoc>> all() {
  return {
      {QStringLiteral("showcase"), fixture("showcase.arch.json")},
      {QStringLiteral("canonical"), fixture("canonical.arch.json")},
      {QStringLiteral("hostile"), hostile()},
      {QStringLiteral("empty"), ArchDoc{}},
  };
}

}  // namespace arch_export_docs
