// Connector routes kept from one document value to the next: a view that draws or hit-tests the
// routes on every frame re-routes only the connectors an edit can have moved.
#pragma once

#include <QList>

#include "arch/arch_models.h"

// Routing every connector of a large diagram takes longer than a frame, and most edits move a
// few of them: a moved shape changes the routes that end on it and, through the order of the
// ends along a side, the routes that end on the shapes at their other ends; nothing else.
// Documents are values whose lists are never changed in place, so an unchanged list is the same
// list, and a changed one is compared item by item.
class ArchRouteCache {
 public:
  // The routes of the document's connectors in document order, equal to
  // archConnectorGeometries(doc): those of the previous document that the change cannot have
  // moved are kept, the others routed again.
  const QList<ArchConnGeometry>& routes(const ArchDoc& doc);

  // How many routes the last call worked out afresh (all of them for a first document).
  qsizetype lastRouted() const { return lastRouted_; }

 private:
  // The connectors to route again for a document with the same shapes and connectors, in the
  // same order by id, as the one routed before (connectors added at the end count as changed);
  // nothing when too many changed to be worth it.
  std::optional<QList<qsizetype>> changedSince(const ArchDoc& doc) const;

  bool valid_ = false;
  // The lists routed last: held, so that nobody can change them in place meanwhile.
  QList<ArchShape> shapes_;
  QList<ArchConnector> connectors_;
  QList<ArchConnGeometry> routes_;
  qsizetype lastRouted_ = 0;
};
