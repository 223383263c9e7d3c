// Matching of hand-drawn ink against the library symbols: both sides are sampled, centred and
// scaled by their larger side, and compared at five sizes by a symmetric chamfer distance.
#pragma once

#include <QList>
#include <optional>

#include "arch/arch_models.h"
#include "library/symbol_library.h"

struct ArchSymbolMatch {
  LibSymbol symbol;
  double score = 0;  // chamfer distance in units of the larger bounding-box side
};

// The library symbol the strokes draw, or nothing when none matches clearly. `symbols` are tried
// in order (the editor passes SymbolCache::all()); of symbols drawn alike (the two coils differ
// only in their label) the first is the match.
std::optional<ArchSymbolMatch> recognizeArchSymbol(const QList<ArchPoints>& strokes,
                                                   const QList<LibSymbol>& symbols);

namespace arch {

// A point set centred on its bounding box and divided by the box's larger side.
struct _Np {
  ArchPoints points;
  double scale = 0;  // the side divided out; 0 for an empty or point-sized set

  static _Np of(const ArchPoints& points);
};

// `count` points evenly spaced along the stroke, both ends included.
ArchPoints _resample(const ArchPoints& points, int count);
// About 128 points along the symbol's outline laid out in (0, 0)–(100, 100).
ArchPoints _sampleSymbol(const LibSymbol& symbol);
// Whether a best score is accepted against the runner-up's (none: no other symbol outline).
bool _acceptSymbolScore(double best, std::optional<double> runnerUp);
// Mean of the two directed mean nearest-point distances.
double _chamfer(const ArchPoints& a, const ArchPoints& b);

}  // namespace arch
