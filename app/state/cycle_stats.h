// The cycle statistics: six figures that sum up a timing chart (cycle time, size, critical chain,
// largest parallelism, phase coverage and the most loaded station), each as the text shown.
#pragma once

#include <QList>
#include <QString>

#include "model/models.h"
#include "util/id_set.h"

// Named with a leading underscore like the screen that shows them; inside a namespace such names
// are not reserved.
namespace stats {

// The ids of the actions in `criticalIds`, in the order of the document's action list (not along
// the path), joined with " → "; "—" when none is critical.
QString _criticalChain(const Project& project, const IdSet& criticalIds);

// The most actions running at one of the sample angles 0, 5, … 360, an action counting from its
// start up to its end cut at 360, both ends included. The first sample with the most wins:
// "3 个动作同时执行（90° 附近）".
QString _maxParallel(const Project& project);

// How many of the 360 one-degree cells (cell j standing for j to j + 1) some action touches: the
// cells from floor(start) up to ceil(end), the end cut at 360.
int coveredCells(const Project& project);

// The share of the 360 one-degree cells that some action touches, the part past 360 left out:
// "75%（0°–360°）".
QString _coverage(const Project& project);

// The station whose actions last longest in total, the first of equal ones in the order their
// stations first occur among the actions: "ST2 90°"; "—" without actions.
QString _bottleneck(const Project& project);

// One line of the statistics: its label and its value.
struct CycleStatRow {
  QString label;
  QString value;
};

// The six lines in the order they are shown.
QList<CycleStatRow> cycleStatRows(const Project& project, const IdSet& criticalIds);

}  // namespace stats
