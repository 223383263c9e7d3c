// Time and angle texts in the document's units, and the reading of typed durations.
#pragma once

#include <QString>
#include <optional>

#include "model/models.h"

// Milliseconds per unit (1, 1000, 60000) and the unit's suffix ("ms", "s", "min").
double timeUnitFactor(TimeUnit unit);
QString timeUnitSuffix(TimeUnit unit);
// The time in `unit`: milliseconds divided by 1, 1000 or 60000.
double timeValue(TimeUnit unit, double ms);
// Decimals of shown times: `precision` when it is 0 or more (at most 20), else 0 for ms, 3 for s
// and 4 for min. (A leading underscore would make a reserved name at global scope, hence this.)
int unitDecimals(const UnitSettings& units);
// The time in the document's unit with unitDecimals decimals, a blank and the unit ("2.400 s").
QString tfmt(const UnitSettings& units, double ms);
// The angle in percent of the cycle with 2 decimals and "%", or in degrees with `dec` decimals
// and "°".
QString pfmt(const UnitSettings& units, double deg, int dec = 1);
// The time in a unit chosen by its size: "50.0 ms", "1000 ms", "1.000 s", "10.00 s", "1.000 min".
QString tfmtAuto(double ms);
// A typed duration in ms: a number with an optional "ms", "min" or "s" suffix (any case; without
// one the document's unit). Nothing when the rest is not a number or the result not finite.
std::optional<double> parseDuration(const QString& text, const UnitSettings& units);
