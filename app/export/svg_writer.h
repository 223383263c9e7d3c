// SvgWriter: one view of a timing chart (bar, circular or flowchart) as a self-contained SVG
// document on the 1920 × 1080 export page, with every action a group carrying its data.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "geom/offset.h"
#include "model/models.h"
#include "theme/tokens.h"

class BarLayout;
class FlowLayout;

// Made for one export: build() returns the whole document as one line of text. The chart is not
// a copy of the screen: each view is drawn here from the layouts with a few simple elements,
// and without the critical path.
class SvgWriter {
 public:
  // The family list of every text. Noto Sans CJK SC is the face that ships with the program
  // where none of the others is installed; after the generic family it would never be used.
  static inline const QLatin1StringView kFontFamily{
      "'Microsoft YaHei','Noto Sans SC','Segoe UI','Noto Sans CJK SC',sans-serif"};

  SvgWriter(ViewMode mode, Project project, const Tokens& tokens);

  QString build();

  ViewMode mode() const { return mode_; }
  // The export palette of the set the writer was given.
  const Tokens& tokens() const { return tokens_; }

  // Appends one <text> element, centred on y (dominant-baseline middle).
  void _text(const QString& text, quint32 fill, double x, double y, double size,
             QLatin1StringView anchor = QLatin1StringView("start"),
             QLatin1StringView weight = QLatin1StringView("400"));

 private:
  // A colour, or none ("none").
  using Paint = std::optional<quint32>;

  void _rect(Paint fill, double x, double y, double w, double h, double opacity = 1.0,
             double rx = 0.0, Paint stroke = std::nullopt, double sw = 1.0);
  void _line(quint32 stroke, double x1, double y1, double x2, double y2);
  void _circle(quint32 stroke, double cx, double cy, double r, double width);
  // Path data of the ring arc from a0 to a1 (cycle degrees, clockwise from 12 o'clock).
  void _arc(geom::Point centre, double r, double a0, double a1);
  void _defs();
  void _barView();
  void _laneHeaders(const BarLayout& layout);
  void _circularView();
  void _flowView(const FlowLayout& layout);

  void _actionGroup(const Action& action);
  // <path id="dep-…" …/>: `d` is the path data, `dash` the dash attribute with its trailing
  // space, or empty.
  void _depPath(const Dependency& dep, const QString& d, QLatin1StringView dash);
  void _colour(Paint paint);
  void _f(double value, int decimals);
  void _s(double value);
  void _point(geom::Point p, int decimals);

  ViewMode mode_;
  Project project_;
  Tokens tokens_;
  QString buf_;
};
