// Earliest starts in topological order, the action with the latest finish, and the walk back
// along the chosen predecessors.
#include "state/critical_path.h"

#include <algorithm>
#include <vector>

namespace {

// Id text -> id number, for the texts of the actions being computed (viewed, not copied). A flat
// table probed linearly: the document's ids are hashed on every recorded edit. A slot is the id
// number and a tag from the hash, eight bytes, so that the table of a 50,000-action chart stays
// in the core's own cache; the text is read only where the tags agree.
class IdNumbers {
 public:
  explicit IdNumbers(int expected) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(expected)) capacity *= 2;
    slots_.assign(capacity, Slot{});
    texts_.reserve(static_cast<size_t>(expected));
    hashes_.reserve(static_cast<size_t>(expected));
  }
  // The number of the id, or -1.
  int find(QStringView id) const { return slots_[probe(id, IdHash()(id))].number; }
  // The number of the id, the next free one when it was not there yet; sets added.
  int insert(QStringView id, bool& added) {
    const size_t hash = IdHash()(id);
    Slot& s = slots_[probe(id, hash)];
    added = s.number < 0;
    if (added) {
      s = Slot{tagOf(hash), static_cast<int>(texts_.size())};
      texts_.push_back(id);
      hashes_.push_back(hash);
    }
    return s.number;
  }
  // The hash of the id with that number.
  size_t hashOf(int number) const { return hashes_[static_cast<size_t>(number)]; }

 private:
  struct Slot {
    quint32 tag = 0;
    int number = -1;
  };
  static quint32 tagOf(size_t hash) { return static_cast<quint32>(hash >> 32); }
  size_t probe(QStringView id, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    const quint32 tag = tagOf(hash);
    size_t i = hash & mask;
    while (slots_[i].number >= 0 &&
           (slots_[i].tag != tag || texts_[static_cast<size_t>(slots_[i].number)] != id)) {
      i = (i + 1) & mask;
    }
    return i;
  }
  std::vector<Slot> slots_;         // a power of two, at most half full
  std::vector<QStringView> texts_;  // by id number
  std::vector<size_t> hashes_;      // by id number
};

// Whether the two lists hold the same ids in the same order, and so number them alike.
bool sameIds(const ActionList& a, const ActionList& b) {
  return a.sameInUnsharedChunks(
      b, [](const Action& x, const Action& y) { return x.id == y.id; },
      std::max<qsizetype>(4, a.chunkCount() / 8));
}

// Works the path out; `kept`, when given, is the path of a list numbered alike, whose sets are
// taken over where the trail is the same. Everything kept per id is kept per id number: a file may
// hold two actions with one id, and then they share one in-degree, one earliest start and one
// predecessor, the later action being the one the id stands for.
CriticalPath compute(const ActionList& actions, CriticalPath* kept) {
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
    const int id = numbers.insert(act[i]->id, added);
    if (added) actionOf.push_back(i);
    actionOf[id] = i;
    idOf[i] = id;
  }
  const int ids = static_cast<int>(actionOf.size());

  // 3. In-degrees and successors. Each dependency's predecessor is looked up once, here, and kept
  // with its type and offset for step 7 (from -1: no such action) in one flat array; action i's
  // are links[linkFirst[i]...]. Step 7 then reads only these arrays, in the network's order,
  // never the actions themselves, which lie all over the heap.
  struct Link {
    int from;
    DepType type;
    double offset;
  };
  std::vector<int> linkFirst(n + 1, 0);
  std::vector<Link> links;
  links.reserve(static_cast<size_t>(n) * 2);
  std::vector<double> duration(n);  // by action
  std::vector<int> inDegree(ids, 0);
  std::vector<int> succFirst(ids + 1, 0);
  for (int i = 0; i < n; ++i) {
    linkFirst[i] = static_cast<int>(links.size());
    duration[i] = act[i]->durationAngle;
    for (const Dependency& d : act[i]->deps) {
      const int from = numbers.find(d.fromId);
      links.push_back(Link{from, d.type, d.offsetAngle});
      if (from < 0) continue;
      ++inDegree[idOf[i]];
      ++succFirst[from + 1];
    }
  }
  linkFirst[n] = static_cast<int>(links.size());
  // Successor lists, each in the order its links were met.
  for (int id = 0; id < ids; ++id) succFirst[id + 1] += succFirst[id];
  std::vector<int> succ(succFirst[ids]);
  std::vector<int> next(succFirst.begin(), succFirst.end() - 1);
  for (int i = 0; i < n; ++i) {
    for (int k = linkFirst[i]; k < linkFirst[i + 1]; ++k) {
      if (links[k].from >= 0) succ[next[links[k].from]++] = idOf[i];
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
    const double own = duration[ai];
    double best = 0;
    int chosen = -1;
    for (int k = linkFirst[ai]; k < linkFirst[ai + 1]; ++k) {
      const Link& d = links[k];
      if (d.from < 0) continue;
      const double e = earliest[d.from];
      const double before = duration[actionOf[d.from]];
      double candidate = 0;
      switch (d.type) {
        case DepType::fs:
          candidate = e + before + d.offset;
          break;
        case DepType::ss:
          candidate = e + d.offset;
          break;
        case DepType::ff:
          candidate = e + before + d.offset - own;
          break;
        case DepType::sf:
          candidate = e + d.offset - own;
          break;
      }
      // Strictly greater: the first of equal candidates wins, and NaN never does.
      if (candidate > best) {
        best = candidate;
        chosen = d.from;
      }
    }
    earliest[id] = best;
    predecessor[id] = chosen;
  }

  // 8. The end action: the first in document order with the largest finish.
  int end = -1;
  double latest = -1;
  for (int i = 0; i < n; ++i) {
    const double finish = earliest[idOf[i]] + duration[i];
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
  std::vector<int> trail = walk;
  trail.push_back(walk.empty() ? -1 : predecessor[walk.back()]);
  if (kept != nullptr && kept->trail == trail) return std::move(*kept);
  CriticalPath path;
  path.trail = std::move(trail);
  std::vector<std::pair<QString, size_t>> onPathIds, keys;
  onPathIds.reserve(walk.size());
  keys.reserve(walk.size());
  for (const int id : walk) {
    const QString& text = act[actionOf[id]]->id;
    onPathIds.emplace_back(text, numbers.hashOf(id));
    const int q = predecessor[id];
    if (q < 0) continue;
    const QString& from = act[actionOf[q]]->id;
    QString key;  // Dependency::key, built in one allocation
    key.reserve(from.size() + 2 + text.size());
    key.append(from).append(QLatin1String("->")).append(text);
    const size_t hash = IdHash()(key);
    keys.emplace_back(std::move(key), hash);
  }
  path.criticalIds.insertAllHashed(std::move(onPathIds));
  path.criticalDeps.insertAllHashed(std::move(keys));
  return path;
}

}  // namespace

CriticalPath criticalPath(const ActionList& actions) { return compute(actions, nullptr); }

void updateCriticalPath(const ActionList& actions, const ActionList& before, CriticalPath& path) {
  path = compute(actions, sameIds(actions, before) ? &path : nullptr);
}

bool sameNetwork(const ActionList& a, const ActionList& b) {
  const auto same = [](const Action& x, const Action& y) {
    if (x.id != y.id || !(x.durationAngle == y.durationAngle) || x.deps.size() != y.deps.size()) {
      return false;
    }
    for (qsizetype k = 0; k < x.deps.size(); ++k) {
      const Dependency& d = x.deps.at(k);
      const Dependency& e = y.deps.at(k);
      if (d.fromId != e.fromId || d.type != e.type || !(d.offsetAngle == e.offsetAngle)) {
        return false;
      }
    }
    return true;
  };
  // Past an eighth of the chunks, working the path out costs about as much as comparing.
  return a.sameInUnsharedChunks(b, same, std::max<qsizetype>(4, a.chunkCount() / 8));
}
