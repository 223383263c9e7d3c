// The controller's architecture side: tool options, selection, item edits, alignment,
// recognition and erasing, layers, whole documents and the view of the architecture canvas.
#include <algorithm>
#include <cmath>

#include "arch/arch_ink.h"
#include "library/symbol_library.h"
#include "state/app_controller.h"
#include "util/number_format.h"

namespace {

// v limited to lo..hi; a NaN gives lo, so a bad value can never reach the document.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The range a fitted view keeps to: a fit of a tiny drawing should not blow it up to 4x.
constexpr double kArchFitMaxZoom = 2.5;
// The smallest zoom change worth a notification.
constexpr double kZoomEpsilon = 0.0001;

// addArchLayer picks from this by the number of existing layers modulo 8, so that literal and the
// length of this table have to change together.
constexpr ArchColor kLayerPalette[] = {0xFF4CC9F0, 0xFF34D399, 0xFFFFD166, 0xFFFF8A5C,
                                       0xFFF472B6, 0xFFA78BFA, 0xFF38BDF8, 0xFF94A3B8};

QString num(qint64 n) { return QString::number(n); }

// 15 shows as "15", 7.5 as "7.5".
QString wholeOrShortest(double v) {
  // The magnitude test keeps the cast in range: a whole double beyond qint64 would make the
  // conversion undefined. Infinity passes the first test and fails the second; a NaN fails the
  // first. Both then go to numfmt::shortest.
  if (v == std::trunc(v) && std::abs(v) < 1e15) return num(static_cast<qint64>(v));
  return QString::fromStdString(numfmt::shortest(v));
}

bool isOpenShape(ArchShapeType t) {
  return t == ArchShapeType::line || t == ArchShapeType::polyline || t == ArchShapeType::curve;
}

// A shape moved so that its bounds `from` become `to` (same size).
ArchShape placeBounds(const ArchShape& s, const geom::Rect& from, const geom::Rect& to) {
  // Open shapes are shifted by the difference of the top-left corners, while the others simply
  // take the target rectangle. Both amount to a plain move only because alignArchSelection builds
  // targets with the width and height of the old bounds.
  if (isOpenShape(s.type)) return s.translated(to.topLeft() - from.topLeft());
  ArchShape moved = s;
  moved.rect = to;
  return moved;
}

QString alignLabel(ArchAlign align) {
  switch (align) {
    case ArchAlign::left:
      return QStringLiteral("左对齐");
    case ArchAlign::hCenter:
      return QStringLiteral("横向居中");
    case ArchAlign::right:
      return QStringLiteral("右对齐");
    case ArchAlign::top:
      return QStringLiteral("顶对齐");
    case ArchAlign::vCenter:
      return QStringLiteral("纵向居中");
    case ArchAlign::bottom:
      return QStringLiteral("底对齐");
    case ArchAlign::distributeH:
      return QStringLiteral("横向均布");
    case ArchAlign::distributeV:
      return QStringLiteral("纵向均布");
  }
  return {};
}

// The same list, not just an equal one: shared data (or both empty).
bool sameList(const auto& a, const auto& b) {
  // QList copies share their data until one of them is modified, so this compares one pointer
  // instead of every item. A list rebuilt with equal contents counts as different.
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Deleting and erasing filter ids through this first, so that ids naming nothing are neither
// counted nor cause a change of the document.
bool namesItem(const ArchDoc& doc, const QString& id) {
  return doc.shapeById(id) || doc.strokeById(id) || doc.connectorById(id);
}

}  // namespace

// --- tool options --------------------------------------------------------------------------------

void AppController::setArchTool(ArchTool tool) {
  if (tool == archTool_) return;
  archTool_ = tool;
  switch (tool) {
    case ArchTool::select:
      status_ = QStringLiteral("工具：选择");
      break;
    case ArchTool::pen:
      status_ = QStringLiteral("工具：手绘（松手自动识别）");
      break;
    case ArchTool::connect:
      status_ = QStringLiteral("工具：连线（拖到图形自动吸附）");
      break;
    case ArchTool::eraser:
      status_ = QStringLiteral("工具：橡皮（拖过图形 / 墨迹 / 连线即擦除）");
      break;
  }
  emit changed();
}

void AppController::setArchOrtho(bool on) {
  if (on == archOrtho_) return;
  archOrtho_ = on;
  status_ = on ? QStringLiteral("正交：开（移动约束水平 / 垂直）") : QStringLiteral("正交：关");
  emit changed();
}

void AppController::setArchPolar(bool on) {
  if (on == archPolar_) return;
  archPolar_ = on;
  status_ = on ? QStringLiteral("极轴：开（") + numfmt::fixedQ(archPolarDeg_, 0) +
                     QStringLiteral("° 倍数吸附）")
               : QStringLiteral("极轴：关");
  emit changed();
}

void AppController::setArchPolarDeg(double deg) {
  // This has to come before limit, which would turn a NaN into 1 and so change the angle.
  if (std::isnan(deg)) return;
  const double v = limit(deg, 1, 90);
  // Compared after limiting: asking for 120 while the angle is already 90 is no change and sends
  // no notification.
  if (v == archPolarDeg_) return;
  archPolarDeg_ = v;
  status_ = QStringLiteral("极轴角度：") + wholeOrShortest(v) + QStringLiteral("°");
  emit changed();
}

void AppController::setArchRulers(bool on) {
  if (on == archRulers_) return;
  archRulers_ = on;
  status_ = on ? QStringLiteral("标尺：显示") : QStringLiteral("标尺：隐藏");
  emit changed();
}

void AppController::setArchAutoRecognize(bool on) {
  if (on == archAutoRecognize_) return;
  archAutoRecognize_ = on;
  status_ = on ? QStringLiteral("手绘：松手自动识别")
               : QStringLiteral("手绘：手动确认识别（画完点顶部「识别」按钮）");
  emit changed();
}

void AppController::setArchColor(ArchColor color) {
  // The pen colour is set before the selection is looked at, so that it changes even when nothing
  // selected can take it.
  archColor_ = color;
  const ArchDoc& doc = project_.arch;
  const QSet<QString> selected(archSelection_.begin(), archSelection_.end());
  // Closed shapes carry their colour as a faint fill; text stays without a box.
  const ArchColor fill = (color & 0x00FFFFFFu) | 0x26000000u;
  QList<ArchShape> shapes = doc.shapes;
  bool any = false;
  for (ArchShape& s : shapes) {
    if (!selected.contains(s.id)) continue;
    s.stroke = color;
    // For the colour 0xFF4CC9F0 the stroke is that value and the fill is 0x264CC9F0: the same red,
    // green and blue with alpha 0x26, 38 of 255 or about 15%.
    s.fill = s.type == ArchShapeType::text ? 0 : fill;
    any = true;
  }
  // With no shape selected (nothing at all, or only connectors, strokes or stale ids) just the pen
  // changed, so the screens are told but no undo step is made.
  if (!any) {
    emit changed();
    return;
  }
  _changeArch(doc.copyWith({.shapes = shapes}), QStringLiteral("已更新颜色"));
}

// --- selection -----------------------------------------------------------------------------------

void AppController::selectArch(const std::optional<QString>& id) { selectArch(id, {}); }

void AppController::selectArch(const std::optional<QString>& id, const ArchSelectOptions& options) {
  QStringList next;
  if (id) {
    if (options.toggle) {
      next = archSelection_;
      // removeOne returns false when the id was not there, and only then is it appended. Toggling
      // A in [A, B] gives [B], and toggling it again gives [B, A], so B is now what archSelId
      // returns.
      if (!next.removeOne(*id)) next.append(*id);
    } else {
      next = QStringList{*id};
    }
  }
  if (next == archSelection_) return;  // same length, same ids at every position
  archSelection_ = next;
  emit changed();
}

void AppController::selectArchIds(const QStringList& ids) {
  // The order counts: [A, B] and [B, A] are different selections, since archSelId reads the first
  // entry and distribution breaks ties by selection order.
  if (ids == archSelection_) return;
  archSelection_ = ids;
  emit changed();
}

void AppController::selectAllArch() {
  const ArchDoc& doc = project_.arch;
  QStringList ids;
  ids.reserve(doc.shapes.size() + doc.connectors.size() + doc.strokes.size());
  for (const ArchShape& s : doc.shapes) ids.append(s.id);
  for (const ArchConnector& c : doc.connectors) ids.append(c.id);
  for (const ArchStroke& s : doc.strokes) ids.append(s.id);
  selectArchIds(ids);
}

std::optional<QString> AppController::archSelId() const {
  if (archSelection_.isEmpty()) return std::nullopt;
  return archSelection_.first();
}

// --- items ---------------------------------------------------------------------------------------

void AppController::addArchShape(const ArchShape& shape) {
  // doc refers into project_, whose document _changeArch replaces. The edits here therefore build
  // the complete new value from doc first and leave _changeArch to the end.
  const ArchDoc& doc = project_.arch;
  ArchShape s = shape;
  if (s.layerId.isEmpty()) s.layerId = doc.activeLayer();
  _changeArch(doc.replaceShape(s), QStringLiteral("新增") + archShapeTypeLabel(s.type));
}

void AppController::addArchStroke(const ArchStroke& stroke) {
  const ArchDoc& doc = project_.arch;
  ArchStroke s = stroke;
  if (s.layerId.isEmpty()) s.layerId = doc.activeLayer();
  QList<ArchStroke> strokes = doc.strokes;
  strokes.append(s);
  _changeArch(doc.copyWith({.strokes = strokes}), QStringLiteral("手绘墨迹（未识别）"));
}

void AppController::addArchConnector(const ArchConnector& connector) {
  const ArchDoc& doc = project_.arch;
  ArchConnector c = connector;
  if (c.layerId.isEmpty()) c.layerId = doc.activeLayer();
  QList<ArchConnector> connectors = doc.connectors;
  connectors.append(c);
  _changeArch(doc.copyWith({.connectors = connectors}), QStringLiteral("新增连线"));
}

void AppController::updateArchShape(const ArchShape& shape, const QString& status) {
  _changeArch(project_.arch.replaceShape(shape), status);
}

void AppController::updateArchConnector(const ArchConnector& connector, const QString& status) {
  const ArchDoc& doc = project_.arch;
  QList<ArchConnector> connectors = doc.connectors;
  // There is no break, so every connector carrying the id is replaced. The position in the list,
  // and with it the drawing order, stays the same.
  for (ArchConnector& c : connectors) {
    if (c.id == connector.id) c = connector;
  }
  _changeArch(doc.copyWith({.connectors = connectors}), status);
}

void AppController::moveArchShapes(const QHash<QString, geom::Offset>& moves) {
  if (moves.isEmpty()) return;
  const ArchDoc& doc = project_.arch;
  QList<ArchShape> shapes = doc.shapes;
  for (ArchShape& s : shapes) {
    // Ids in the map that match no shape are passed over. The step is recorded all the same, as
    // only an empty map is turned away above.
    const auto it = moves.constFind(s.id);
    if (it != moves.constEnd()) s = s.translated(*it);
  }
  _changeArch(doc.copyWith({.shapes = shapes}), QStringLiteral("移动"));
}

void AppController::moveArchZ(const ArchShape& shape, qint64 delta) {
  const ArchDoc& doc = project_.arch;
  const qint64 n = doc.shapes.size();
  qint64 i = -1;
  for (qint64 k = 0; k < n; ++k) {
    // Only the id of the shape passed in is used; its place is looked up in the current document,
    // so an outdated copy still moves the right entry.
    if (doc.shapes[k].id == shape.id) {
      i = k;
      break;
    }
  }
  if (i < 0) return;
  // Compared before adding, so that a huge delta cannot overflow.
  qint64 j;
  if (delta >= n) {
    j = n - 1;
  } else if (delta <= -n) {
    j = 0;
  } else {
    // Here delta lies strictly between -n and n, so the sum is small. With 5 shapes and i = 3, a
    // delta of 1 gives 4, and a delta of 4 gives 7, which is cut back to 4.
    j = std::clamp(i + delta, qint64{0}, n - 1);
  }
  // A shape already at the end it is pushed towards leaves no empty undo step behind.
  if (j == i) return;
  QList<ArchShape> shapes = doc.shapes;
  shapes.move(i, j);
  _changeArch(doc.copyWith({.shapes = shapes}), QStringLiteral("调整层级"));
}

qsizetype AppController::removeArchSelection() {
  if (archSelection_.isEmpty()) return 0;
  const ArchDoc& doc = project_.arch;
  // A set, so that an id listed twice in the selection is counted once in the status and in the
  // result.
  QSet<QString> present;
  for (const QString& id : archSelection_) {
    if (namesItem(doc, id)) present.insert(id);
  }
  // Emptied before the document changes, so that listeners woken by the notification do not see a
  // selection naming the removed items.
  archSelection_.clear();
  if (present.isEmpty()) {
    // Only stale ids (an undo took their items away): nothing to record, but they go.
    emit changed();
    return 0;
  }
  // Counted before the removal: connectors that go only because their shape goes are not part of
  // the number.
  const qsizetype count = present.size();
  _changeArch(doc.removeIds(present),
              QStringLiteral("已删除 ") + num(count) + QStringLiteral(" 个对象"));
  return count;
}

void AppController::alignArchSelection(ArchAlign align) {
  const ArchDoc& doc = project_.arch;
  // Positions in `shapes` of the selected shapes, in selection order, each shape once.
  QList<qsizetype> picked;
  // Ids of connectors and strokes, and ids that no longer exist, find no shape here and drop out.
  // The minimum counts below thus apply to real shapes only.
  for (const QString& id : archSelection_) {
    for (qsizetype k = 0; k < doc.shapes.size(); ++k) {
      if (doc.shapes[k].id != id) continue;
      if (!picked.contains(k)) picked.append(k);
      break;
    }
  }
  const bool distribute = align == ArchAlign::distributeH || align == ArchAlign::distributeV;
  // The two outermost shapes stay put, so distributing needs at least one between them. The limit
  // also keeps n - 1 away from zero in the spacing below.
  if (distribute && picked.size() < 3) {
    setStatus(QStringLiteral("均布至少需要选中 3 个图形"));
    return;
  }
  if (!distribute && picked.size() < 2) {
    setStatus(QStringLiteral("对齐至少需要选中 2 个图形"));
    return;
  }

  QList<geom::Rect> bounds;
  for (qsizetype k : picked) bounds.append(doc.shapes[k].bounds());
  // The union of all picked bounds is the frame that the alignments work against. first() is valid
  // because at least two shapes have been picked by now.
  geom::Rect u = bounds.first();
  for (const geom::Rect& b : bounds) u = u.expandToInclude(b);

  const qsizetype n = picked.size();
  QList<geom::Rect> target = bounds;
  if (distribute) {
    const bool horizontal = align == ArchAlign::distributeH;
    auto centre = [&](qsizetype i) {
      return horizontal ? bounds[i].center().x : bounds[i].center().y;
    };
    QList<qsizetype> order;
    for (qsizetype i = 0; i < n; ++i) order.append(i);
    // Stable: shapes with the same centre keep their selection order.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return centre(a) < centre(b); });
    const double c0 = centre(order.first());
    const double c1 = centre(order.last());
    for (qsizetype pos = 0; pos < n; ++pos) {
      const qsizetype i = order[pos];
      // Centres are spaced evenly, not the gaps between edges. Centres at 0, 10 and 100 get the
      // targets 0, 50 and 100: the middle shape shifts by 40 and the outer two by 0.
      const double shift = c0 + pos * (c1 - c0) / static_cast<double>(n - 1) - centre(i);
      target[i] = horizontal ? bounds[i].translate(shift, 0) : bounds[i].translate(0, shift);
    }
  } else {
    for (qsizetype i = 0; i < n; ++i) {
      const geom::Rect& b = bounds[i];
      const double w = b.width();
      const double h = b.height();
      double left = b.left;
      double top = b.top;
      switch (align) {
        case ArchAlign::left:
          left = u.left;
          break;
        case ArchAlign::right:
          left = u.right - w;
          break;
        case ArchAlign::hCenter:
          // Half of the room left over goes on each side: in a union starting at 0 with width 300,
          // a shape 100 wide gets left = 100.
          left = u.left + (u.width() - w) / 2;
          break;
        case ArchAlign::top:
          top = u.top;
          break;
        case ArchAlign::bottom:
          top = u.bottom - h;
          break;
        case ArchAlign::vCenter:
          top = u.top + (u.height() - h) / 2;
          break;
        // The distributing values were handled in the branch above; they are listed so that the
        // switch names every value.
        case ArchAlign::distributeH:
        case ArchAlign::distributeV:
          break;
      }
      target[i] = geom::Rect::fromLTWH(left, top, w, h);
    }
  }

  QList<ArchShape> shapes = doc.shapes;
  for (qsizetype i = 0; i < n; ++i) {
    // Read from the untouched document and written into the copy. Since picked holds each position
    // once, no shape is moved twice.
    shapes[picked[i]] = placeBounds(doc.shapes[picked[i]], bounds[i], target[i]);
  }
  _changeArch(doc.copyWith({.shapes = shapes}),
              alignLabel(align) + QStringLiteral("（") + num(n) + QStringLiteral(" 个图形）"));
}

void AppController::_archSelectRestored(const ArchDoc& before) {
  const ArchDoc& now = project_.arch;
  // An undo that touched only layers, the grid or the view leaves the three lists shared, and the
  // selection is then kept without building any id sets.
  if (sameList(before.shapes, now.shapes) && sameList(before.connectors, now.connectors) &&
      sameList(before.strokes, now.strokes)) {
    return;
  }
  const QStringList was = before.allIds();
  const QSet<QString> wasSet(was.begin(), was.end());
  const QStringList is = now.allIds();
  const QSet<QString> isSet(is.begin(), is.end());
  // An item that existed before the undo is gone now, so an addition was undone and the selection
  // is left alone. Going from {A, B} to {A} stops here; going from {A} to {A, B} continues and
  // selects B.
  if (!isSet.contains(wasSet)) return;
  QStringList back;
  for (const QString& id : is) {
    if (!wasSet.contains(id)) back.append(id);
  }
  // Empty when both documents hold the same ids, as after undoing a move; the selection then stays
  // as it was.
  if (!back.isEmpty()) archSelection_ = back;
}

// --- recognition and erasing ---------------------------------------------------------------------

namespace {

// The document with a recognised shape in place of the ink it came from.
ArchDoc withConversion(const ArchDoc& doc, const ArchShape& s, const QSet<QString>& removeIds) {
  ArchDoc next = doc.replaceShape(s);
  if (!removeIds.isEmpty()) next = next.removeIds(removeIds);
  return next;
}

// What the status line says of a conversion: the type, and for a symbol which one.
QString conversionStatus(const ArchShape& s) {
  QString text = QStringLiteral("识别为") + archShapeTypeLabel(s.type);
  if (s.type == ArchShapeType::symbol) {
    // A symbol id that the cache does not know leaves the status with the type alone.
    if (const LibSymbol* symbol = SymbolCache::byId(s.symbolId))
      text += QStringLiteral("「") + symbol->name + QStringLiteral("」");
  }
  return text;
}

}  // namespace

// The conversion as it lands in the document now: on the active layer, under an id still free.
ArchShape AppController::_conversionShape(const ArchShape& shape,
                                          const QSet<QString>& removeIds) const {
  // The choice of layer and id depends on the document at this moment, so the result must be
  // committed before anything else changes the document.
  const ArchDoc& doc = project_.arch;
  ArchShape s = shape;
  if (s.layerId.isEmpty()) s.layerId = doc.activeLayer();
  // The id was free when the conversion started; should another item have taken it meanwhile,
  // that item stays and the conversion lands under an id of its own.
  if (!removeIds.contains(s.id) && doc.allIds().contains(s.id))
    s.id = archConversionShapeId(doc, archPendingShapeIds_);
  return s;
}

void AppController::commitArchConversion(const ArchShape& shape, const QSet<QString>& removeIds,
                                         bool undo) {
  const ArchShape s = _conversionShape(shape, removeIds);
  // The settled shape s goes into both the document and the status, not the one passed in, whose
  // id or layer may have been replaced.
  _changeArch(withConversion(project_.arch, s, removeIds), conversionStatus(s), undo);
}

void AppController::commitArchBatchConversion(const ArchShape& shape,
                                              const QSet<QString>& removeIds, bool first) {
  // The run's step on the undo stack, by the very lists it holds.
  qsizetype base = -1;
  if (!first && archBatchStep_) {
    // Searched from the newest step down, because an older step that differs only in its layers or
    // grid shares the same three lists and would match as well.
    for (qsizetype i = undoStack_.size() - 1; i >= 0 && base < 0; --i) {
      const ArchDoc& d = undoStack_[i].arch;
      if (sameList(d.strokes, archBatchStep_->strokes) &&
          sameList(d.shapes, archBatchStep_->shapes) &&
          sameList(d.connectors, archBatchStep_->connectors)) {
        base = i;
      }
    }
  }
  if (base < 0) {
    // A copy, not a reference: the commit below replaces project_.arch. Its lists share their data
    // with the value that the commit pushes onto the undo stack, which is what lets later calls
    // find that step.
    const ArchDoc before = project_.arch;
    commitArchConversion(shape, removeIds, true);
    archBatchStep_ = ArchBatchStep{before.shapes, before.connectors, before.strokes};
    return;
  }
  // Settled once against the current document; the same shape, with the same id, then goes into
  // every step changed below.
  const ArchShape s = _conversionShape(shape, removeIds);
  // The steps recorded after the run's, and those undone since, hold the conversion as well.
  for (qsizetype i = base + 1; i < undoStack_.size(); ++i) {
    // The step at base itself is left out, as it holds the ink from before the run. With base = 1
    // in a stack of three, only entry 2 receives the conversion.
    undoStack_[i] =
        undoStack_[i].copyWith({.arch = withConversion(undoStack_[i].arch, s, removeIds)});
  }
  for (Project& p : redoStack_) p = p.copyWith({.arch = withConversion(p.arch, s, removeIds)});
  _changeArch(withConversion(project_.arch, s, removeIds), conversionStatus(s), false);
}

void AppController::archRecognizeInk() {
  const qsizetype n = project_.arch.strokes.size();
  if (n == 0) {
    setStatus(QStringLiteral("没有待识别的墨迹（先用「手绘」画几笔）"));
    return;
  }
  archSelection_.clear();
  // A counter rather than a flag, so that a second request is distinguishable from the first. No
  // ink is converted here, and the document stays as it is.
  ++archRecognizeTick_;
  status_ = QStringLiteral("识别中：逐笔转化（") + num(n) + QStringLiteral(" 笔）…");
  emit changed();
}

void AppController::beginArchErase() {
  _pushUndo();
  // A new gesture starts from the current value, so values undone earlier no longer follow from
  // it.
  redoStack_.clear();
}

qsizetype AppController::eraseArchIds(const QSet<QString>& ids) {
  const ArchDoc& doc = project_.arch;
  QSet<QString> erased;
  for (const QString& id : ids) {
    if (namesItem(doc, id)) erased.insert(id);
  }
  // A move of the eraser over empty canvas ends here, without marking the document dirty or
  // notifying.
  if (erased.isEmpty()) return 0;
  // The gesture's undo step was pushed by beginArchErase; each move only changes the value.
  _changeArch(doc.removeIds(erased), std::nullopt, false);
  return erased.size();
}

// --- grid and layers -----------------------------------------------------------------------------

void AppController::setArchGrid(const ArchGridChanges& changes) {
  const ArchDoc& doc = project_.arch;
  // A change that is not given keeps the document's value. A NaN size counts as not given, since
  // limit would turn it into 4.
  const bool s = changes.snap.value_or(doc.gridSnap);
  const double g =
      changes.size && !std::isnan(*changes.size) ? limit(*changes.size, 4, 200) : doc.gridSize;
  // Compared after limiting, so asking for a size of 2 when the grid is already at 4 changes
  // nothing.
  if (s == doc.gridSnap && g == doc.gridSize) return;
  const QString status =
      s ? QStringLiteral("网格吸附：开（") + numfmt::fixedQ(g, 0) + QStringLiteral(" px）")
        : QStringLiteral("网格吸附：关");
  // Both values are carried, also the one that did not change, so that newArchProject starts with
  // exactly this pair.
  if (appMode_ != AppMode::architecture) {
    // No diagram is open: the grid is the next one's.
    carried_.gridSnap = s;
    carried_.gridSize = g;
  }
  _changeOption(project_.copyWith({.arch = doc.copyWith({.gridSnap = s, .gridSize = g})}), status);
}

void AppController::addArchLayer() {
  const ArchDoc& doc = project_.arch;
  const qsizetype count = doc.layers.size();
  auto taken = [&](const QString& id) {
    return std::any_of(doc.layers.begin(), doc.layers.end(),
                       [&](const ArchLayer& l) { return l.id == id; });
  };
  // The count gives only the first guess, as removed layers leave gaps. With LY1 and LY3 present
  // the count is 2, LY3 is taken, and the new layer becomes LY4.
  qint64 n = count + 1;
  while (taken(QStringLiteral("LY") + num(n))) ++n;
  ArchLayer layer;
  layer.id = QStringLiteral("LY") + num(n);
  layer.name = QStringLiteral("图层 ") + num(n);
  // The colour follows the number of layers, not the number in the id: in a document with two
  // layers the new one takes entry 2, 0xFFFFD166, even if it is named LY4.
  layer.color = kLayerPalette[count % 8];
  layer.visible = true;
  layer.locked = false;
  // The pen takes the new layer's colour, as it also does in setArchActiveLayer. It is set before
  // the notification that _changeArch sends.
  archColor_ = layer.color;
  QList<ArchLayer> layers = doc.layers;
  layers.append(layer);
  _changeArch(doc.copyWith({.layers = layers, .activeLayerId = layer.id}),
              QStringLiteral("新建图层「") + layer.name + QStringLiteral("」"));
}

void AppController::removeArchLayer(const QString& id) {
  const ArchDoc& doc = project_.arch;
  QList<ArchLayer> layers;
  for (const ArchLayer& l : doc.layers) {
    if (l.id != id) layers.append(l);
  }
  // Also refused when every layer has this id: the items would be left without any layer.
  if (doc.layers.size() <= 1 || layers.isEmpty()) {
    setStatus(QStringLiteral("至少保留一个图层，无法删除"));
    return;
  }
  // Everything on the removed layer moves to this one. Shapes, strokes and connectors each keep a
  // layer id, so all three lists have to be rewritten.
  const QString t = layers.first().id;
  QList<ArchShape> shapes = doc.shapes;
  for (ArchShape& s : shapes) {
    if (s.layerId == id) s.layerId = t;
  }
  QList<ArchStroke> strokes = doc.strokes;
  for (ArchStroke& s : strokes) {
    if (s.layerId == id) s.layerId = t;
  }
  QList<ArchConnector> connectors = doc.connectors;
  for (ArchConnector& c : connectors) {
    if (c.layerId == id) c.layerId = t;
  }
  // The test uses activeLayer(), the layer actually in effect, while the other case passes on the
  // stored activeLayerId unchanged.
  const QString active = doc.activeLayer() == id ? t : doc.activeLayerId;
  _changeArch(doc.copyWith({.shapes = shapes,
                            .strokes = strokes,
                            .connectors = connectors,
                            .layers = layers,
                            .activeLayerId = active}),
              QStringLiteral("已删除图层（对象移入首个图层）"));
}

void AppController::updateArchLayer(const ArchLayer& layer, const QString& status) {
  const ArchDoc& doc = project_.arch;
  QList<ArchLayer> layers = doc.layers;
  for (ArchLayer& l : layers) {
    if (l.id == layer.id) l = layer;
  }
  _changeArch(doc.copyWith({.layers = layers}), status);
}

void AppController::toggleArchLayerLocked(const QString& id) {
  // Held by value, so the name and flags do not depend on the document that updateArchLayer
  // replaces. The toggle goes through that method and so is an undo step.
  const ArchLayer l = project_.arch.layerById(id);
  const bool locked = !l.locked;
  updateArchLayer(l.copyWith({.locked = locked}),
                  QStringLiteral("图层「") + l.name +
                      (locked ? QStringLiteral("」已锁定") : QStringLiteral("」已解锁")));
}

void AppController::toggleArchLayerVisible(const QString& id) {
  const ArchLayer l = project_.arch.layerById(id);
  const bool visible = !l.visible;
  updateArchLayer(l.copyWith({.visible = visible}),
                  QStringLiteral("图层「") + l.name +
                      (visible ? QStringLiteral("」已显示") : QStringLiteral("」已隐藏")));
}

void AppController::setArchActiveLayer(const QString& id) {
  const ArchDoc& doc = project_.arch;
  const ArchLayer l = doc.layerById(id);
  // Compares and stores the id of the layer that was found, not the id passed in, so that the
  // colour, the name and the active id come from one layer.
  if (l.id == doc.activeLayer()) return;
  archColor_ = l.color;
  _changeArch(doc.copyWith({.activeLayerId = l.id}), QStringLiteral("活动图层：") + l.name, false);
}

// --- documents -----------------------------------------------------------------------------------

void AppController::newArchProject() {
  // The old histories belong to another drawing; an undo after this would bring that drawing back
  // under the new document.
  _clearHistories();
  ++documentEpoch_;
  archSelection_.clear();
  archPath_.reset();
  dirty_ = true;
  status_ = QStringLiteral("新建架构图");
  // The sheet centred with at least 45 px around it; before the canvas has been laid out its
  // size is unknown, and a fixed view that shows most of the sheet serves.
  const double w = archCanvasSize_.width;
  const double h = archCanvasSize_.height;
  double zoom = 0.62;
  double panX = 40;
  double panY = 40;
  if (w > 10 && h > 10) {
    // The 90 is twice the 45 px margin. A canvas under 90 px in either direction gives a negative
    // ratio, which the limit raises to kMinZoom.
    zoom = limit(std::min((w - 90) / kArchSheet.width(), (h - 90) / kArchSheet.height()),
                 ArchDoc::kMinZoom, ArchDoc::kMaxZoom);
    // Half of the space left beside the scaled sheet: a canvas 1000 wide with a sheet drawn 800
    // wide gives a pan of 100.
    panX = (w - kArchSheet.width() * zoom) / 2;
    panY = (h - kArchSheet.height() * zoom) / 2;
  }
  ArchDoc fresh;
  fresh.gridSnap = carried_.gridSnap.value_or(fresh.gridSnap);
  fresh.gridSize = carried_.gridSize.value_or(fresh.gridSize);
  // The carried grid is used up by one document; without the reset, the next new one would start
  // with it again.
  carried_.gridSnap.reset();
  carried_.gridSize.reset();
  // Only the architecture part is replaced; the timing chart in the same project stays.
  project_ = project_.copyWith({.arch = fresh});
  // This sends the only notification of the method, so everything listeners may read has to be set
  // before it.
  _archSetViewDirect(zoom, panX, panY);
}

void AppController::loadArchDoc(const ArchDoc& doc, const QString& path) {
  // The diagram brings its own grid.
  carried_.gridSnap.reset();
  carried_.gridSize.reset();
  _clearHistories();
  ++documentEpoch_;
  archSelection_.clear();
  // Installed directly rather than through _changeArch, which would mark a document that has just
  // been read as dirty.
  project_ = project_.copyWith({.arch = doc});
  archPath_ = path;
  dirty_ = false;
  status_ = QStringLiteral("已打开 ") + _baseName(path);
  emit changed();
}

void AppController::archClear() {
  archSelection_.clear();
  ++documentEpoch_;
  _changeArch(ArchDoc{}, QStringLiteral("已清空架构图"));
  // Has to follow the step above, whose fresh document would overwrite a view set earlier. The
  // view itself adds no second undo step.
  _archSetViewDirect(1, 0, 0);
}

// --- view ----------------------------------------------------------------------------------------

void AppController::_archSetViewDirect(std::optional<double> zoom, double panX, double panY) {
  const ArchDoc& doc = project_.arch;
  // A gesture that divided by a vanishing distance must not leave the view unusable.
  const double z = zoom && std::isfinite(*zoom) ? *zoom : doc.zoom;
  // Each value falls back separately: an infinite panX keeps the stored panX while a valid panY is
  // still taken. The limit also covers the stored zoom, so a bad one is repaired on the next view
  // change.
  const ArchDoc next = doc.copyWith({.zoom = limit(z, ArchDoc::kMinZoom, ArchDoc::kMaxZoom),
                                     .panX = std::isfinite(panX) ? panX : doc.panX,
                                     .panY = std::isfinite(panY) ? panY : doc.panY});
  project_ = project_.copyWith({.arch = next});
  emit changed();
}

void AppController::archSetView(double panX, double panY, std::optional<double> zoom) {
  _archSetViewDirect(zoom, panX, panY);
}

void AppController::archZoomAt(geom::Offset p, double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  const ArchDoc& doc = project_.arch;
  // A document built in code (or an old file) may carry a zoom of 0 or worse; the pan is then
  // kept against the nearest usable zoom instead of dividing by it.
  const double stored = doc.zoom;
  const bool usable =
      std::isfinite(stored) && stored >= ArchDoc::kMinZoom && stored <= ArchDoc::kMaxZoom;
  const double z0 = usable ? stored : limit(stored, ArchDoc::kMinZoom, ArchDoc::kMaxZoom);
  const double z = limit(factor * z0, ArchDoc::kMinZoom, ArchDoc::kMaxZoom);
  // At either end of the range z equals z0 and nothing is sent. An unusable stored zoom is written
  // even without a difference, since that is what repairs it.
  if (usable && std::abs(z - z0) < kZoomEpsilon) return;
  const double ratio = z / z0;
  // A chart point is drawn at point * zoom + pan. With p.x = 100, panX = 20 and the zoom going
  // from 1 to 2, the new pan is 100 - 80 * 2 = -60; the point 80 under the cursor stays at 80 * 2
  // - 60 = 100.
  _archSetViewDirect(z, p.x - (p.x - doc.panX) * ratio, p.y - (p.y - doc.panY) * ratio);
}

void AppController::archZoomBy(double factor) {
  const geom::Size s = archCanvasSize_;
  // Before the canvas has a size there is no centre to take, and a fixed point stands in for it.
  const geom::Offset centre = s.width > 0 && s.height > 0 ? geom::Offset{s.width / 2, s.height / 2}
                                                          : geom::Offset{400, 300};
  archZoomAt(centre, factor);
}

void AppController::archFit() {
  const geom::Rect r = project_.arch.contentBounds();
  // Content is treated as at least 80 wide and high, so a single dot or a flat line does not ask
  // for an extreme zoom.
  const double w = std::max(r.width(), 80.0);
  const double h = std::max(r.height(), 80.0);
  const double cw = archCanvasSize_.width;
  const double ch = archCanvasSize_.height;
  // Written as a negation so that a NaN size also takes this way out instead of reaching the
  // divisions.
  if (!(cw > 10 && ch > 10)) {
    _archSetViewDirect(1, 0, 0);
    return;
  }
  // The added 80 is in drawing units, 40 on each side, so the margin grows with the zoom. Content
  // of 720 by 320 in a canvas of 1600 by 800 gives min(1600 / 800, 800 / 400) = 2.
  const double zoom =
      limit(std::min(cw / (w + 80), ch / (h + 80)), ArchDoc::kMinZoom, kArchFitMaxZoom);
  const geom::Offset c = r.center();
  // Solved so that the content's centre lands in the middle of the canvas: a centre at x = 360
  // with zoom 2 and a width of 1600 gives a pan of 800 - 720 = 80.
  _archSetViewDirect(zoom, cw / 2 - c.x * zoom, ch / 2 - c.y * zoom);
}
