// DrawioWriter: the flowchart view of a timing chart as a drawio document (the uncompressed XML
// of an mxGraph model): lanes, phase zones and actions as vertices, dependencies as edges.
#pragma once

#include <QString>
#include <unordered_map>
#include <vector>

#include "geom/offset.h"
#include "geom/rect.h"
#include "model/models.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class FlowLayout;

// Made for one export: build() returns the whole document as one line of text. The vertices
// come first and the edges after them, each with the corners of the flowchart's own route as
// waypoints and its ends fixed where that route leaves and enters the cards, so that the
// diagram editor shows the edges as the program draws them.
class DrawioWriter {
 public:
  // The host the document names: the diagram editor's own, so that it opens the file as one
  // of its documents.
  static inline const QLatin1StringView kHost{"app.diagrams.net"};

  DrawioWriter(Project project, const Tokens& tokens);

  QString build();

  const Tokens& tokens() const { return tokens_; }

  // "flow-start" and "flow-end" for the pills' ids; any other id with every UTF-16 unit outside
  // A–Z, a–z, 0–9, "_" and "-" replaced by "_".
  static QString _cellId(const QString& nodeId);
  // The text escape of the SVG, then a line feed as "&#10;".
  static QString _esc(const QString& text);
  // "&", "<", ">" and the double quote as HTML entities: the cells' values are read as HTML
  // (html=1), so a name such as "<b>" must reach the editor as text, not as markup.
  static QString _html(const QString& text);
  // How far every vertex moves so that the drawing starts 40 from the page's top-left corner.
  static geom::Offset _shift(const geom::Rect& bounds) {
    return {40 - bounds.left, 40 - bounds.top};
  }

 private:
  void _rectCell(const QString& id, const QString& value, const QString& style, double x, double y,
                 double w, double h);
  void _lanes(const FlowLayout& layout);
  void _phases(const FlowLayout& layout);
  void _edges(const FlowLayout& layout);
  void _nodes(const FlowLayout& layout);
  // Gives every node and edge a cell id no other cell has.
  void _assignIds(const FlowLayout& layout);
  QString _unique(const QString& wanted);
  void _f(double value);

  Project project_;
  Tokens tokens_;
  QString buf_;
  double sx_ = 0;  // the shift of every vertex
  double sy_ = 0;
  IdSet taken_;
  std::vector<QString> nodeCells_;  // by node index
  std::vector<QString> edgeCells_;  // by edge index
  // The node an edge end names: the last node with the id, as in the layout.
  std::unordered_map<QString, qsizetype, IdHash> nodeOfId_;
};
