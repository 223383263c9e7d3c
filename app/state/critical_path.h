// The critical path of a timing chart: the chain of dependent actions that ends with the latest
// finish when every action starts as early as its predecessors allow.
#pragma once

#include <vector>

#include "model/models.h"
#include "util/id_set.h"

struct CriticalPath {
  IdSet criticalIds;   // actions on the path
  IdSet criticalDeps;  // their links, by Dependency::key ("A1->A2")
  // The ids along the path from its end, numbered by their first action in document order, then
  // the predecessor of the last (-1 for none): the two sets follow from it and the ids.
  std::vector<int> trail;
};

// Works on the dependency network alone (durations, link types and offsets), never on the actions'
// own start angles. Links from ids that name no action are ignored; a loop falls back to document
// order. Never fails.
CriticalPath criticalPath(const ActionList& actions);

// The path of `actions`, into `path`, which holds the path of `before`, a list that `actions` was
// made from by an edit or two. Where the ids and the trail come out as they were, the two sets
// stay as they are; building them is most of the work for a chart of thousands of actions.
void updateCriticalPath(const ActionList& actions, const ActionList& before, CriticalPath& path);

// Whether criticalPath() gives the same for both lists because everything it reads is the same
// (ids and their order, durations, the links' predecessors, types and offsets), found cheaply for
// a list and the copy of it that an edit made. False where that is not certain.
bool sameNetwork(const ActionList& a, const ActionList& b);
