// The critical path of a timing chart: the chain of dependent actions that ends with the latest
// finish when every action starts as early as its predecessors allow.
#pragma once

#include "model/models.h"
#include "util/id_set.h"

struct CriticalPath {
  IdSet criticalIds;   // actions on the path
  IdSet criticalDeps;  // their links, by Dependency::key ("A1->A2")
};

// Works on the dependency network alone (durations, link types and offsets), never on the actions'
// own start angles. Links from ids that name no action are ignored; a loop falls back to document
// order. Never fails.
CriticalPath criticalPath(const ActionList& actions);

// Whether criticalPath() gives the same for both lists because everything it reads is the same
// (ids and their order, durations, the links' predecessors, types and offsets), found cheaply for
// a list and the copy of it that an edit made. False where that is not certain.
bool sameNetwork(const ActionList& a, const ActionList& b);
