// Earliest starts in topological order, the action with the latest finish, and the walk back
// along the chosen predecessors.
#include "state/critical_path.h"

#include <vector>

namespace {

// Id text -> id number, for the texts of the actions being computed (viewed, not copied). A flat
// table probed linearly: the document's ids are hashed on every recorded edit.
class IdNumbers {
 public:
  explicit IdNumbers(int expected) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(expected)) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }
  // The number of the id, or -1.
  int find(QStringView id) const {
    const Slot& s = slots_[probe(id)];
    return s.number;
  }
  // The number of the id, given `fresh` when it was not there yet; sets added.
  int insert(QStringView id, int fresh, bool& added) {
    Slot& s = slots_[probe(id)];
    added = s.number < 0;
    if (added) s = Slot{id, fresh};
    return s.number;
  }

 private:
  struct Slot {
    QStringView text;
    int number = -1;
  };
  size_t probe(QStringView id) const {
    const size_t mask = slots_.size() - 1;
    size_t i = IdHash()(id) & mask;
    while (slots_[i].number >= 0 && slots_[i].text != id) i = (i + 1) & mask;
    return i;
  }
  std::vector<Slot> slots_;  // a power of two, at most half full
};

}  // namespace

// Everything kept per id is kept per id number: a file may hold two actions with one id, and then
// they share one in-degree, one earliest start and one predecessor, the later action being the one
// the id stands for.
CriticalPath criticalPath(const ActionList& actions) {
  const int n = static_cast<int>(actions.size());
  std::vector<const Action*> act;
  act.reserve(n);
  for (const Action& a : actions) act.push_back(&a);

  // 1. Index and 2. ids: idOf[i] is the id number of action i, actionOf[id] the last action
  // with that id. The keys view the actions' own texts, which outlive this call.
  IdNumbers numbers(n);
  std::vector<int> idOf(n);
  std::vector<int> actionOf;
  actionOf.reserve(n);
  for (int i = 0; i < n; ++i) {
    bool added = false;
    const int id = numbers.insert(act[i]->id, static_cast<int>(actionOf.size()), added);
    if (added) actionOf.push_back(i);
    actionOf[id] = i;
    idOf[i] = id;
  }
  const int ids = static_cast<int>(actionOf.size());

  // 3. In-degrees and successors. Each dependency's predecessor is looked up once, here, and kept
  // for step 7 (-1: no such action) in one flat array; action i's are depFrom[depFirst[i]...].
  std::vector<int> depFirst(n + 1, 0);
  std::vector<int> depFrom;
  std::vector<int> inDegree(ids, 0);
  std::vector<int> succFirst(ids + 1, 0);
  for (int i = 0; i < n; ++i) {
    depFirst[i] = static_cast<int>(depFrom.size());
    for (const Dependency& d : act[i]->deps) {
      const int from = numbers.find(d.fromId);
      depFrom.push_back(from);
      if (from < 0) continue;
      ++inDegree[idOf[i]];
      ++succFirst[from + 1];
    }
  }
  depFirst[n] = static_cast<int>(depFrom.size());
  // Successor lists, each in the order its links were met.
  for (int id = 0; id < ids; ++id) succFirst[id + 1] += succFirst[id];
  std::vector<int> succ(succFirst[ids]);
  std::vector<int> next(succFirst.begin(), succFirst.end() - 1);
  for (int i = 0; i < n; ++i) {
    for (int k = depFirst[i]; k < depFirst[i + 1]; ++k) {
      if (depFrom[k] >= 0) succ[next[depFrom[k]]++] = idOf[i];
    }
  }

  // 4. The queue starts with the ids of in-degree 0 in document order; 5. the order. The order
  // serves as the queue itself: what lies before `head` has been taken.
  std::vector<int> order;
  order.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (inDegree[idOf[i]] == 0) order.push_back(idOf[i]);
  }
  for (size_t head = 0; head < order.size(); ++head) {
    const int id = order[head];
    for (int k = succFirst[id]; k < succFirst[id + 1]; ++k) {
      if (--inDegree[succ[k]] == 0) order.push_back(succ[k]);
    }
  }
  // 6. A loop leaves ids unreached: then document order.
  if (order.size() != static_cast<size_t>(n)) order = idOf;

  // 7. Earliest starts and chosen predecessors.
  std::vector<double> earliest(ids, 0.0);
  std::vector<int> predecessor(ids, -1);
  for (const int id : order) {
    const int ai = actionOf[id];
    const Action& a = *act[ai];
    double best = 0;
    int chosen = -1;
    int k = depFirst[ai];
    for (const Dependency& d : a.deps) {
      const int from = depFrom[k++];
      if (from < 0) continue;
      const Action& p = *act[actionOf[from]];
      const double e = earliest[from];
      double candidate = 0;
      switch (d.type) {
        case DepType::fs:
          candidate = e + p.durationAngle + d.offsetAngle;
          break;
        case DepType::ss:
          candidate = e + d.offsetAngle;
          break;
        case DepType::ff:
          candidate = e + p.durationAngle + d.offsetAngle - a.durationAngle;
          break;
        case DepType::sf:
          candidate = e + d.offsetAngle - a.durationAngle;
          break;
      }
      // Strictly greater: the first of equal candidates wins, and NaN never does.
      if (candidate > best) {
        best = candidate;
        chosen = from;
      }
    }
    earliest[id] = best;
    predecessor[id] = chosen;
  }

  // 8. The end action: the first in document order with the largest finish.
  int end = -1;
  double latest = -1;
  for (int i = 0; i < n; ++i) {
    const double finish = earliest[idOf[i]] + act[i]->durationAngle;
    if (finish > latest) {
      latest = finish;
      end = idOf[i];
    }
  }

  // 9. Walk back; an id met again (a loop) ends the walk after the link that led to it. The walk
  // goes into a list first so that the two sets are sized once.
  std::vector<int> walk;
  std::vector<char> onPath(ids, 0);
  for (int id = end; id >= 0 && !onPath[id]; id = predecessor[id]) {
    onPath[id] = 1;
    walk.push_back(id);
  }
  CriticalPath path;
  path.criticalIds.reserve(static_cast<qsizetype>(walk.size()));
  path.criticalDeps.reserve(static_cast<qsizetype>(walk.size()));
  for (const int id : walk) {
    const QString& text = act[actionOf[id]]->id;
    path.criticalIds.insert(text);
    const int q = predecessor[id];
    if (q < 0) continue;
    const QString& from = act[actionOf[q]]->id;
    QString key;  // Dependency::key, built in one allocation
    key.reserve(from.size() + 2 + text.size());
    key.append(from).append(QLatin1String("->")).append(text);
    path.criticalDeps.insert(key);
  }
  return path;
}
