// Connector routes kept between document values, see arch_route_cache.h.
#include "arch/arch_route_cache.h"

#include <QSet>
#include <vector>

#include "arch/arch_routing.h"

namespace {

bool sameList(const auto& a, const auto& b) {
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// What routing reads of a shape: its id, its box, whether it is round and, for a symbol, where
// its leads are.
bool sameForRouting(const ArchShape& a, const ArchShape& b) {
  return a.id == b.id && a.type == b.type && a.rect == b.rect && a.symbolId == b.symbolId;
}

void addEnds(QSet<QString>& ids, const ArchConnector& c) {
  if (c.fromId) ids.insert(*c.fromId);
  if (c.toId) ids.insert(*c.toId);
}

}  // namespace

std::optional<QList<qsizetype>> ArchRouteCache::changedSince(const ArchDoc& doc) const {
  // The same shapes in the same places, and the same connectors or more of them: a connector
  // just drawn is appended, and routing the whole document for it would take longer than a
  // frame.
  if (doc.shapes.size() != shapes_.size() || doc.connectors.size() < connectors_.size())
    return std::nullopt;
  // Shapes whose box or kind changed; another id in a place means the lookups changed.
  QSet<QString> moved;
  if (!sameList(doc.shapes, shapes_)) {
    for (qsizetype i = 0; i < doc.shapes.size(); ++i) {
      const ArchShape& now = doc.shapes[i];
      const ArchShape& before = shapes_[i];
      if (now.id != before.id) return std::nullopt;
      if (!sameForRouting(now, before)) moved.insert(now.id);
    }
  }
  // Shapes whose sides' slot lists may have changed: the moved ones, those at the other ends of
  // connectors to them, and those at both ends of a changed connector, old and new.
  QSet<QString> touched = moved;
  std::vector<char> picked(static_cast<size_t>(doc.connectors.size()), 0);
  const bool connectorsSame = sameList(doc.connectors, connectors_);
  for (qsizetype i = 0; i < doc.connectors.size(); ++i) {
    const ArchConnector& now = doc.connectors[i];
    if (i >= connectors_.size()) {
      picked[static_cast<size_t>(i)] = 1;
      addEnds(touched, now);
      continue;
    }
    if (!connectorsSame) {
      const ArchConnector& before = connectors_[i];
      if (now.id != before.id) return std::nullopt;
      if (!(now == before)) {
        picked[static_cast<size_t>(i)] = 1;
        addEnds(touched, now);
        addEnds(touched, before);
        continue;
      }
    }
    const bool fromMoved = now.fromId && moved.contains(*now.fromId);
    const bool toMoved = now.toId && moved.contains(*now.toId);
    if (fromMoved || toMoved) addEnds(touched, now);
  }
  QList<qsizetype> out;
  for (qsizetype i = 0; i < doc.connectors.size(); ++i) {
    const ArchConnector& c = doc.connectors[i];
    if (picked[static_cast<size_t>(i)] || (c.fromId && touched.contains(*c.fromId)) ||
        (c.toId && touched.contains(*c.toId))) {
      out.append(i);
    }
  }
  // Past a quarter of them the batch over all is as quick.
  if (out.size() * 4 > doc.connectors.size()) return std::nullopt;
  return out;
}

const QList<ArchConnGeometry>& ArchRouteCache::routes(const ArchDoc& doc) {
  if (valid_ && sameList(doc.shapes, shapes_) && sameList(doc.connectors, connectors_)) {
    lastRouted_ = 0;
    return routes_;
  }
  const std::optional<QList<qsizetype>> changed =
      valid_ ? changedSince(doc) : std::optional<QList<qsizetype>>{};
  if (changed) {
    QList<ArchConnector> which;
    which.reserve(changed->size());
    for (const qsizetype i : *changed) which.append(doc.connectors[i]);
    const QList<ArchConnGeometry> fresh = archConnectorGeometriesOf(doc, which);
    routes_.resize(doc.connectors.size());
    for (qsizetype k = 0; k < changed->size(); ++k) routes_[(*changed)[k]] = fresh[k];
    lastRouted_ = changed->size();
  } else {
    routes_ = archConnectorGeometries(doc);
    lastRouted_ = routes_.size();
  }
  shapes_ = doc.shapes;
  connectors_ = doc.connectors;
  valid_ = true;
  return routes_;
}
