// The timing-chart SVG: page, defs, title, the fitted view body and the legend, see svg_writer.h.
#include "export/svg_writer.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "export/export_fit.h"
#include "export/export_format.h"
#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "layout/lane_slots.h"
#include "model/units.h"
#include "util/id_set.h"
#include "util/label_colors.h"
#include "util/text_estimate.h"

namespace {

using L = QLatin1StringView;

// The first action of the document under each id.
std::unordered_map<QString, const Action*, IdHash> firstById(const Project& project) {
  std::unordered_map<QString, const Action*, IdHash> map;
  map.reserve(static_cast<size_t>(project.actions.size()));
  for (const Action& a : project.actions) map.try_emplace(a.id, &a);
  return map;
}

const Action* find(const std::unordered_map<QString, const Action*, IdHash>& map,
                   const QString& id) {
  const auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

QLatin1StringView typeName(DepType type) {
  switch (type) {
    case DepType::fs:
      return L("FS");
    case DepType::ss:
      return L("SS");
    case DepType::ff:
      return L("FF");
    case DepType::sf:
      break;
  }
  return L("SF");
}

// The lane headers of the bar view: the column left of the plot where the canvas writes them.
constexpr double kHeaderX = 60;
constexpr double kHeaderWidth = 142;
constexpr double kNamesSize = 13;
constexpr double kStationSize = 10.5;
constexpr double kLinePitch = 1.3;  // line height in font sizes
// How long a dependency's last leg into its bar is at the least, so that the head points into
// the bar.
constexpr double kArrowApproach = 12;

// How wide a text is likely to be set: the export has no fonts to measure with. Ideographs,
// kana, hangul and full-width forms take a whole em; everything else is taken a little wider
// than the faces' Latin letters are on average, so that an estimate errs on the safe side.
double estimatedWidth(QStringView text, double size) {
  double em = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (QChar::isLowSurrogate(u)) continue;
    em += u >= 0x2E80 ? 1.0 : u == u' ' ? 0.32 : 0.62;
  }
  return em * size;
}

// The text broken into lines no wider than `width`, at most `maxLines` of them, the last one
// ending in "…" when the text goes on. Lines break after spaces and between ideographs; a word
// longer than the width is broken where it has to.
QStringList wrapEstimated(const QString& text, double size, double width, int maxLines) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n && lines.size() < maxLines) {
    while (start < n && text.at(start) == QLatin1Char(' ')) ++start;
    if (start >= n) break;
    double used = 0;
    qsizetype end = start;
    qsizetype lastBreak = -1;
    while (end < n) {
      const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < n ? 2 : 1;
      const double w = estimatedWidth(QStringView(text).mid(end, step), size);
      if (used + w > width && end > start) break;
      used += w;
      end += step;
      const char16_t u = text.at(end - 1).unicode();
      if (u == u' ' || u >= 0x2E80) lastBreak = end;
    }
    if (end < n && lastBreak > start) end = lastBreak;
    QString line = text.mid(start, end - start);
    // A line that breaks after a space does not keep it; the text's own end stays as it is.
    if (end < n) {
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    }
    lines.append(line);
    start = end;
  }
  while (start < n && text.at(start) == QLatin1Char(' ')) ++start;
  if (start < n && !lines.isEmpty()) {
    QString& last = lines.last();
    const QString ellipsis = QStringLiteral("…");
    while (!last.isEmpty() && estimatedWidth(last + ellipsis, size) > width) last.chop(1);
    if (!last.isEmpty() && last.back().isHighSurrogate()) last.chop(1);
    last += ellipsis;
  }
  return lines;
}

}  // namespace

SvgWriter::SvgWriter(ViewMode mode, Project project, const Tokens& tokens)
    : mode_(mode), project_(std::move(project)), tokens_(exportTokens(tokens)) {}

// --- number and colour slots
// ----------------------------------------------------------------------

void SvgWriter::_f(double value, int decimals) { exportfmt::appendFixed(buf_, value, decimals); }

void SvgWriter::_s(double value) { exportfmt::appendShortest(buf_, value); }

void SvgWriter::_point(geom::Point p, int decimals) {
  _f(p.x, decimals);
  buf_ += QLatin1Char(' ');
  _f(p.y, decimals);
}

void SvgWriter::_colour(Paint paint) {
  if (paint) {
    buf_ += _hex(*paint);
  } else {
    buf_ += L("none");
  }
}

// --- element writers
// ------------------------------------------------------------------------------

void SvgWriter::_rect(Paint fill, double x, double y, double w, double h, double opacity, double rx,
                      Paint stroke, double sw) {
  buf_ += L("<rect x=\"");
  _f(x, 1);
  buf_ += L("\" y=\"");
  _f(y, 1);
  buf_ += L("\" width=\"");
  _f(w, 1);
  buf_ += L("\" height=\"");
  _f(h, 1);
  buf_ += L("\" rx=\"");
  _s(rx);
  buf_ += L("\" fill=\"");
  _colour(fill);
  buf_ += L("\" opacity=\"");
  _s(opacity);
  buf_ += QLatin1Char('"');
  if (stroke) {
    buf_ += L(" stroke=\"");
    _colour(stroke);
    buf_ += L("\" stroke-width=\"");
    _s(sw);
    buf_ += QLatin1Char('"');
  }
  buf_ += L("/>");
}

void SvgWriter::_line(quint32 stroke, double x1, double y1, double x2, double y2) {
  buf_ += L("<line x1=\"");
  _f(x1, 1);
  buf_ += L("\" y1=\"");
  _f(y1, 1);
  buf_ += L("\" x2=\"");
  _f(x2, 1);
  buf_ += L("\" y2=\"");
  _f(y2, 1);
  buf_ += L("\" stroke=\"");
  _colour(stroke);
  buf_ += L("\" stroke-width=\"1.0\"/>");
}

void SvgWriter::_circle(quint32 stroke, double cx, double cy, double r, double width) {
  buf_ += L("<circle cx=\"");
  _f(cx, 1);
  buf_ += L("\" cy=\"");
  _f(cy, 1);
  buf_ += L("\" r=\"");
  _f(r, 1);
  buf_ += L("\" fill=\"none\" stroke=\"");
  _colour(stroke);
  buf_ += L("\" stroke-width=\"");
  _s(width);
  buf_ += L("\"/>");
}

void SvgWriter::_text(const QString& text, quint32 fill, double x, double y, double size,
                      QLatin1StringView anchor, QLatin1StringView weight) {
  buf_ += L("<text x=\"");
  _f(x, 1);
  buf_ += L("\" y=\"");
  _f(y, 1);
  buf_ += L("\" font-family=\"");
  buf_ += kFontFamily;
  buf_ += L("\" font-size=\"");
  _s(size);
  buf_ += L("\" fill=\"");
  _colour(fill);
  buf_ += L("\" text-anchor=\"");
  buf_ += anchor;
  buf_ += L("\" font-weight=\"");
  buf_ += weight;
  buf_ += L("\" dominant-baseline=\"middle\">");
  appendEsc(buf_, text);
  buf_ += L("</text>");
}

void SvgWriter::_arc(geom::Point centre, double r, double a0, double a1) {
  const auto to = [&](double angle, bool large) {
    buf_ += L(" A ");
    _f(r, 1);
    buf_ += QLatin1Char(' ');
    _f(r, 1);
    buf_ += large ? L(" 0 1 1 ") : L(" 0 0 1 ");
    _point(polar(centre, r, angle), 1);
  };
  const qsizetype mark = buf_.size();
  buf_ += L("M ");
  _point(polar(centre, r, a0), 1);
  const QString startText = buf_.sliced(mark + 1);  // with the blank before it
  const double sweep = a1 - a0;
  if (sweep < 360) {
    to(a1, sweep > 180);
    // An arc whose two ends are written as one point draws nothing at all: an arc within a
    // tenth of a unit of a whole turn is written as two halves instead.
    if (sweep <= 180 || !buf_.endsWith(startText)) return;
    buf_.truncate(mark + 1 + startText.size());
    to(a0 + sweep / 2, false);
    to(a1, false);
    return;
  }
  // A whole turn (an action of the full cycle) or more: the ring once, as two half turns.
  to(a0 + 180, false);
  to(a0 + 360, false);
}

void SvgWriter::_defs() {
  buf_ += L("<defs>");
  for (const auto& [id, colour] :
       {std::pair{L("arrow-fs"), tokens_.depFs}, std::pair{L("arrow-ss"), tokens_.depSs}}) {
    buf_ += L("<marker id=\"");
    buf_ += id;
    buf_ +=
        L("\" markerWidth=\"10\" markerHeight=\"10\" refX=\"8\" refY=\"3\" orient=\"auto\">"
          "<path d=\"M0,0 L8,3 L0,6 z\" fill=\"");
    _colour(colour);
    buf_ += L("\"/></marker>");
  }
  buf_ += L("</defs>");
}

void SvgWriter::_actionGroup(const Action& a) {
  buf_ += L("<g id=\"");
  appendEsc(buf_, a.id);
  buf_ += L("\" data-action=\"");
  appendEsc(buf_, a.id);
  buf_ += L("\" data-start=\"");
  _s(a.startAngle);
  buf_ += L("\" data-duration=\"");
  _s(a.durationAngle);
  buf_ += L("\" data-layer=\"");
  buf_ += QString::number(a.layer);
  buf_ += L("\" data-station=\"");
  appendEsc(buf_, a.stationId);
  buf_ += L("\">");
}

void SvgWriter::_depPath(const Dependency& dep, const QString& d, QLatin1StringView dash) {
  const bool fs = dep.type == DepType::fs;
  buf_ += L("<path id=\"dep-");
  appendEsc(buf_, dep.fromId);
  buf_ += QLatin1Char('-');
  appendEsc(buf_, dep.toId);
  buf_ += L("\" data-type=\"");
  buf_ += typeName(dep.type);
  buf_ += L("\" d=\"");
  buf_ += d;
  buf_ += L("\" fill=\"none\" stroke=\"");
  _colour(fs ? tokens_.depFs : tokens_.depSs);
  buf_ += L("\" stroke-width=\"2\" ");
  if (!fs) buf_ += dash;
  buf_ += fs ? L("marker-end=\"url(#arrow-fs)\"/>") : L("marker-end=\"url(#arrow-ss)\"/>");
}

// --- the document
// ---------------------------------------------------------------------------------

QString SvgWriter::build() {
  buf_.clear();
  buf_.reserve(8192 + 1600 * project_.actions.size());
  // The flowchart's layout is the costly one: made once for the fit and the body.
  std::optional<FlowLayout> flow;
  ExportFit fit;
  if (mode_ == ViewMode::bar || mode_ == ViewMode::circular) {
    fit = computeExportFit(project_, mode_);
  } else {
    flow.emplace(project_);
    fit = fitContent(flowContentRect(*flow));
  }

  buf_ +=
      L("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" "
        "viewBox=\"0 0 1920 1080\">");
  _defs();
  buf_ += L("<g id=\"background\">");
  _rect(tokens_.background, 0, 0, exportpage::kWidth, exportpage::kHeight);
  buf_ += L("</g><g id=\"title\">");
  _text(exportpage::title(mode_), tokens_.text, exportpage::kTextLeft, 60, 34, L("start"),
        L("700"));
  _text(exportpage::subtitle(mode_), tokens_.textMuted, exportpage::kTextLeft, 104, 16);
  buf_ += L("</g><g id=\"content\" transform=\"");
  buf_ += fit.svgTransform();
  buf_ += L("\">");
  if (flow) {
    _flowView(*flow);
  } else if (mode_ == ViewMode::bar) {
    _barView();
  } else {
    _circularView();
  }
  buf_ += L("</g><g id=\"legend\">");
  _text(exportLegend(project_), tokens_.textMuted, exportpage::kTextLeft, 1044, 15);
  buf_ += L("</g></svg>");
  return buf_;
}

// --- bar view
// -------------------------------------------------------------------------------------

void SvgWriter::_barView() {
  const BarLayout layout(project_, {exportpage::kWidth, exportpage::kHeight});
  const double left = BarLayout::kPlotLeft;
  const double w = layout.plotRight() - left;
  const UnitSettings& units = project_.units;

  buf_ += L("<g id=\"ruler\" data-axis=\"angle\">");
  _rect(tokens_.accent, left, 148, w, 26, 0.07);
  for (int i = 0; i <= 12; ++i) {
    const double a = i * 30.0;
    const double x = left + a / 360 * w;
    _line(tokens_.borderStrong, x, 174, x, 192);
    _text(exportfmt::fixed(timeValue(units.timeUnit, a / 360 * project_.cycle.durationMs), 1),
          tokens_.textFaint, x, 138, 11, L("middle"));
    const QString phase = units.phaseUnit == PhaseUnit::percent
                              ? exportfmt::fixed(a / 3.6, 2) + QLatin1Char('%')
                              : exportfmt::fixed(a, 0) + QStringLiteral("°");
    _text(phase, tokens_.accent, x, 206, 11, L("middle"));
  }
  buf_ += L("</g><g id=\"actions\">");
  // A label too long for its bar goes beside it, as on the canvas: right of the bar, or left of
  // it near the plot's end. Those are written after the arrows, over them.
  struct Beside {
    QString text;
    double x, y;
    bool toLeft;
    quint32 color;
  };
  std::vector<Beside> beside;
  for (const Action& a : layout.ordered()) {
    const geom::Rect r = layout.rectFor(a);
    _actionGroup(a);
    _rect(a.color, r.left, r.top, r.width(), r.height(), 0.92, 3.0);
    const QString label =
        a.name + QLatin1Char(' ') + tfmt(units, a.durationAngle / 360 * project_.cycle.durationMs);
    const double y = r.top + r.height() / 2 + 4;
    if (textest::width(label, 12) + 16 <= r.width()) {
      _text(label, tokens_.onAction, r.left + 8, y, 12, L("start"), L("700"));
    } else {
      const bool toLeft = r.right + 190 > layout.plotRight();
      beside.push_back({label, toLeft ? r.left - 10 : r.right + 10, y, toLeft,
                        labelcolors::readableOn(a.color, tokens_.background)});
    }
    buf_ += L("</g>");
  }
  buf_ += L("</g><g id=\"labels\">");
  _laneHeaders(layout);
  buf_ += L("</g>");
  // Each on a plate of the page, in a shade of its bar's colour that reads on the page.
  const auto besideLabels = [&] {
    buf_ += L("<g id=\"bar-labels\">");
    for (const Beside& b : beside) {
      const double w = textest::width(b.text, 12) + 4;
      _rect(tokens_.background, b.toLeft ? b.x - w + 2 : b.x - 2, b.y - 8, w, 16, 1.0, 2.0);
      _text(b.text, b.color, b.x, b.y, 12, b.toLeft ? L("end") : L("start"), L("600"));
    }
    buf_ += L("</g>");
  };
  if (!project_.viewState.showDeps) {
    besideLabels();
    return;
  }

  buf_ += L("<g id=\"dependencies\">");
  const auto byId = firstById(project_);
  QString d;
  for (const Action& a : layout.ordered()) {
    for (const Dependency& dep : a.deps) {
      const Action* from = find(byId, dep.fromId);
      if (from == nullptr) continue;
      const geom::Rect p = layout.rectFor(*from);
      const geom::Rect q = layout.rectFor(a);
      const double x0 = dep.type == DepType::fs ? p.right : p.left;
      const double y0 = (p.top + p.bottom) / 2;
      double y1 = (q.top + q.bottom) / 2 - 10;
      double ym = (y0 + y1) / 2;
      // The head points along the last leg and reaches back from its tip. From a predecessor
      // in the same row or lower, that leg ran upwards to a tip above the bar, and the head lay
      // on the first characters of the successor's label: such a route ends under the bar
      // instead, its head below it.
      if (ym > y1 - kArrowApproach) {
        y1 = (q.top + q.bottom) / 2 + 10;
        ym = std::max((y0 + y1) / 2, y1 + kArrowApproach);
      }
      const double x1 = q.left + 12;
      d.clear();
      const auto put = [&d](QLatin1StringView op, double x, double y) {
        d += op;
        exportfmt::appendShortest(d, x);
        d += QLatin1Char(' ');
        exportfmt::appendShortest(d, y);
      };
      put(L("M "), x0, y0);
      put(L(" L "), x0, ym);
      put(L(" L "), x1, ym);
      put(L(" L "), x1, y1);
      _depPath(dep, d, L("stroke-dasharray=\"6 4\" "));
    }
  }
  buf_ += L("</g>");
  besideLabels();
}

// The lanes' headers as the canvas writes them beside the plot: once per lane, the lane's
// actions as "id name" joined by " ／ " and wrapped in the header column, then the first
// action's station and driver and how many actions the lane holds. A multi-slot lane's header
// starts half way down the lane and has the room below for lines.
void SvgWriter::_laneHeaders(const BarLayout& layout) {
  QHash<qint64, QList<const Action*>> byLane;
  for (const Action& a : layout.ordered()) byLane[a.layer].append(&a);
  const double namesLine = kLinePitch * kNamesSize;
  const double stationHalf = kLinePitch * kStationSize / 2;
  for (const qint64 lane : layout.lanes()) {
    const auto it = byLane.constFind(lane);
    if (it == byLane.constEnd() || it->isEmpty()) continue;
    const QList<const Action*>& actions = *it;
    const double top = layout.yForLane(lane);
    const auto slotCount = static_cast<double>(std::max<qint64>(layout.slotsOf(lane), 1));
    const double h = slotCount * layout.pitch();
    const double y = slotCount == 1 ? top : top + h / 2 - 18;
    const double room = top + h - y;
    QStringList names;
    for (const Action* a : actions) names.append(a->id + QLatin1Char(' ') + a->name);
    const int allowed =
        slotCount == 1 ? 2
                   : std::clamp(static_cast<int>(std::floor((room - namesLine - 8) / namesLine)),
                                2, 40);
    const QStringList lines =
        wrapEstimated(names.join(QStringLiteral(" ／ ")), kNamesSize, kHeaderWidth, allowed);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      _text(lines[i], tokens_.text, kHeaderX, y + 2 + namesLine * (static_cast<double>(i) + 0.5),
            kNamesSize, L("start"), L("600"));
    }
    const Action& first = *actions.front();
    QString station = first.stationId + QStringLiteral(" · ") + first.driver;
    if (actions.size() >= 2) {
      station += QStringLiteral(" · 共 ") + QString::number(actions.size()) + QStringLiteral(" 个");
    }
    const double below =
        y + 2 + namesLine * static_cast<double>(lines.size()) + 2 + stationHalf;
    const double centre = slotCount == 1 ? std::max(y + 32, below) : below;
    // Left out where it would not end inside the lane, as on the canvas.
    if (centre + stationHalf > y + room) continue;
    const QStringList one = wrapEstimated(station, kStationSize, kHeaderWidth, 1);
    if (!one.isEmpty()) _text(one.front(), tokens_.textFaint, kHeaderX, centre, kStationSize);
  }
}

// --- circular view
// --------------------------------------------------------------------------------

void SvgWriter::_circularView() {
  const CircularLayout layout(project_, {exportpage::kWidth, exportpage::kHeight});
  const geom::Point c = layout.center();
  const double rw = layout.ringWidth();

  buf_ += L("<g id=\"layers\">");
  const QList<qint64>& lanes = layout.lanes();
  for (qsizetype i = 0; i < lanes.size(); ++i) {
    const qint64 lane = lanes[i];
    const quint32 colour = i % 2 == 1 ? tokens_.laneOdd : tokens_.laneEven;
    const qint64 n = project_.slotsOf(lane);
    if (n <= 1) {
      _circle(colour, c.x, c.y, layout.radiusFor(lane), rw);
    } else {
      // One band over all the slots' rings of the lane.
      const double r0 = layout.radiusFor(lane, 0);
      const double r1 = layout.radiusFor(lane, static_cast<int>(n - 1));
      _circle(colour, c.x, c.y, (r0 + r1) / 2, r1 - r0 + rw);
    }
  }
  buf_ += L("</g><g id=\"ruler\" data-axis=\"angle\">");
  const double R = layout.rMax() + rw / 2 + CircularLayout::kTickGap;
  for (int i = 0; i < 12; ++i) {
    const double a = i * 30.0;
    const geom::Point from = polar(c, R, a);
    const geom::Point to = polar(c, R + 16, a);
    _line(tokens_.borderStrong, from.x, from.y, to.x, to.y);
    const geom::Point at = polar(c, R + 34, a);
    _text(QString::number(i * 30) + QStringLiteral("°"), tokens_.textMuted, at.x, at.y, 11,
          L("middle"));
  }
  buf_ += L("</g><g id=\"actions\">");
  for (const Action& a : project_.actions) {
    const double r = layout.radiusFor(a.layer, effectiveSlot(project_, a));
    const double start = a.startAngle;
    const double end = start + a.durationAngle;
    _actionGroup(a);
    const auto piece = [&](double from, double to) {
      buf_ += L("<path d=\"");
      _arc(c, r, from, to);
      buf_ += L("\" fill=\"none\" stroke=\"");
      _colour(a.color);
      buf_ += L("\" stroke-width=\"");
      _s(rw);
      buf_ += L("\" stroke-linecap=\"butt\"/>");
    };
    if (end <= 360) {
      piece(start, end);
    } else {
      piece(start, 360);
      piece(0, end - 360);
    }
    const geom::Point at = polar(c, r, (start + end) / 2);
    _text(a.id + QLatin1Char(' ') + a.name, tokens_.onAction, at.x, at.y, 12, L("middle"),
          L("700"));
    buf_ += L("</g>");
  }
  buf_ += L("</g>");
  if (!project_.viewState.showDeps) return;

  buf_ += L("<g id=\"dependencies\">");
  const auto byId = firstById(project_);
  QString d;
  for (const Action& a : project_.actions) {
    for (const Dependency& dep : a.deps) {
      const Action* p = find(byId, dep.fromId);
      const Action* q = find(byId, dep.toId);
      if (p == nullptr || q == nullptr) continue;
      const double rp = layout.radiusFor(p->layer, effectiveSlot(project_, *p));
      const double rq = layout.radiusFor(q->layer, effectiveSlot(project_, *q));
      const double o = std::min(p->startAngle + p->durationAngle, 360.0);
      const double t = q->startAngle;
      const double u = std::abs(static_cast<double>(p->layer - q->layer)) > 1 ? layout.rMax() + 24
                                                                              : (rp + rq) / 2;
      // The end lies on the edge of the successor's ring that faces the routing arc.
      const double v =
          (rq <= u || std::isnan(rq) || std::isnan(u)) ? rq + rw / 2 + 4 : rq - rw / 2 - 4;
      d.clear();
      const auto point = [&d](geom::Point pt) {
        exportfmt::appendFixed(d, pt.x, 2);
        d += QLatin1Char(' ');
        exportfmt::appendFixed(d, pt.y, 2);
      };
      d += L("M ");
      point(polar(c, rp, o));
      d += L(" L ");
      point(polar(c, u, o));
      d += L(" A ");
      exportfmt::appendShortest(d, u);
      d += QLatin1Char(' ');
      exportfmt::appendShortest(d, u);
      d += o <= t ? L(" 0 0 1 ") : L(" 0 0 0 ");
      point(polar(c, u, t));
      d += L(" L ");
      point(polar(c, v, t));
      _depPath(dep, d, L("stroke-dasharray=\"7 5\" "));
    }
  }
  buf_ += L("</g>");
}

// --- flowchart
// ------------------------------------------------------------------------------------

void SvgWriter::_flowView(const FlowLayout& layout) {
  if (layout.nodes().isEmpty()) return;
  const geom::Rect bounds = layout.bounds();
  const double top = bounds.top;
  const double bottom = bounds.bottom;

  buf_ += L("<g id=\"lanes\">");
  for (qsizetype i = 0; i < layout.lanes().size(); ++i) {
    const double x0 = layout.laneStartX(i);
    const double lw = layout.laneWidth(i);
    _rect(i % 2 == 1 ? tokens_.laneOdd : tokens_.laneEven, x0 - 26, top + 20, lw + 52,
          bottom - top - 40, 0.55, 14.0);
    _text(QStringLiteral("轨道 L") + QString::number(i + 1), tokens_.textMuted, x0 + lw / 2,
          top + 36, 11, L("middle"), L("700"));
  }
  buf_ += L("</g><g id=\"phases\">");
  for (const FlowPhaseSpan& span : layout.phaseSpans()) {
    const double x = 24 + 24.0 * span.column;
    const double y0 = 106.0 * static_cast<double>(span.fromRank) + 86;
    const double y1 = 106.0 * static_cast<double>(span.toRank) + 156;
    _rect(tokens_.accent, x, y0, 24, y1 - y0, 0.1, 9.0);
    _rect(std::nullopt, x, y0, 24, y1 - y0, 0.45, 9.0, tokens_.accent, 1.0);
    buf_ += L("<text transform=\"translate(");
    _f(x + 12, 1);
    buf_ += QLatin1Char(' ');
    _f((y0 + y1) / 2, 1);
    buf_ += L(") rotate(-90)\" font-family=\"");
    buf_ += kFontFamily;
    buf_ += L("\" font-size=\"10.5\" fill=\"");
    _colour(tokens_.textMuted);
    buf_ += L("\" text-anchor=\"middle\" dominant-baseline=\"middle\" font-weight=\"700\">");
    appendEsc(buf_, span.zone.name);
    buf_ += L("</text>");
  }
  buf_ += L("</g><g id=\"edges\">");
  for (const FlowEdgeRoute& route : layout.routes()) {
    const FlowEdge& edge = route.edge;
    const quint32 colour = !edge.type                  ? tokens_.textMuted
                           : *edge.type == DepType::fs ? tokens_.depFs
                                                       : tokens_.depSs;
    buf_ += L("<path d=\"");
    for (size_t k = 0; k < route.points.size(); ++k) {
      buf_ += k == 0 ? L("M ") : L(" L ");
      _point(route.points[k], 1);
    }
    buf_ += L("\" fill=\"none\" stroke=\"");
    _colour(colour);
    buf_ += L("\" stroke-width=\"1.3\"");
    if (edge.type == DepType::ss) buf_ += L(" stroke-dasharray=\"6 4\"");
    if (edge.type) {
      buf_ += *edge.type == DepType::fs ? L(" marker-end=\"url(#arrow-fs)\"")
                                        : L(" marker-end=\"url(#arrow-ss)\"");
    }
    buf_ += L("/>");
    if (!edge.type) continue;
    QString label = typeName(*edge.type);
    if (*edge.type == DepType::ss) {
      label = QStringLiteral("SS+") + exportfmt::fixed(edge.offsetAngle, 0) + QStringLiteral("°");
    }
    _text(label, colour, route.labelPos.x, route.labelPos.y, 9, L("middle"), L("600"));
  }
  buf_ += L("</g><g id=\"actions\">");
  for (const FlowNode& node : layout.nodes()) {
    const geom::Rect& r = node.rect;
    const double cx = (r.left + r.right) / 2;
    if (!node.action) {
      _rect(tokens_.card, r.left, r.top, r.width(), r.height(), 1.0, r.height() / 2, tokens_.accent,
            1.2);
      _text(node.title, tokens_.accent, cx, r.top + r.height() / 2, 13, L("middle"), L("700"));
      continue;
    }
    _actionGroup(*node.action);
    _rect(node.action->color, r.left, r.top, r.width(), r.height(), 0.92, 10.0);
    _text(node.title, tokens_.onAction, cx, r.top + 21, 12, L("middle"), L("700"));
    _text(node.subtitle, tokens_.onAction, cx, r.top + 41, 10, L("middle"));
    buf_ += L("</g>");
  }
  buf_ += L("</g>");
}
