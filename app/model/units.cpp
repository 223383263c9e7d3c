// Unit conversion and formatting, see units.h. Every number goes through numfmt so that halves
// round the same way here as in the files and the exports.
#include "model/units.h"

#include <algorithm>
#include <cmath>

#include "util/number_format.h"

namespace {}  // namespace

double timeUnitFactor(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::ms:
      return 1;
    case TimeUnit::min:
      return 60000;
    case TimeUnit::s:
      break;
  }
  return 1000;
}

QString timeUnitSuffix(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::ms:
      return QStringLiteral("ms");
    case TimeUnit::min:
      return QStringLiteral("min");
    case TimeUnit::s:
      break;
  }
  return QStringLiteral("s");
}

namespace {

int autoDecimals(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::ms:
      return 0;
    case TimeUnit::min:
      return 4;
    case TimeUnit::s:
      break;
  }
  return 3;
}

}  // namespace

double timeValue(TimeUnit unit, double ms) { return ms / timeUnitFactor(unit); }

int unitDecimals(const UnitSettings& units) {
  if (units.precision < 0) return autoDecimals(units.timeUnit);
  // A hand-written file may hold any precision; more than 20 decimals show nothing useful.
  return static_cast<int>(std::min<qint64>(units.precision, 20));
}

QString tfmt(const UnitSettings& units, double ms) {
  return numfmt::fixedQ(timeValue(units.timeUnit, ms), unitDecimals(units)) + QLatin1Char(' ') +
         timeUnitSuffix(units.timeUnit);
}

QString pfmt(const UnitSettings& units, double deg, int dec) {
  if (units.phaseUnit == PhaseUnit::percent) {
    return numfmt::fixedQ(deg / 3.6, 2) + QLatin1Char('%');
  }
  return numfmt::fixedQ(deg, dec) + QStringLiteral("°");
}

QString tfmtAuto(double ms) {
  if (ms < 100) return numfmt::fixedQ(ms, 1) + QStringLiteral(" ms");
  if (ms < 1000) return numfmt::fixedQ(numfmt::roundHalfAway(ms), 0) + QStringLiteral(" ms");
  if (ms >= 60000) return numfmt::fixedQ(ms / 60000, 3) + QStringLiteral(" min");
  return numfmt::fixedQ(ms / 1000, ms >= 10000 ? 2 : 3) + QStringLiteral(" s");
}

std::optional<double> parseDuration(const QString& text, const UnitSettings& units) {
  QString t = text.trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  double factor = timeUnitFactor(units.timeUnit);
  // "ms" before "s" and "min" before "s": both end in a letter that "s" would also take.
  if (t.endsWith(QStringLiteral("ms"))) {
    t.chop(2);
    factor = 1;
  } else if (t.endsWith(QStringLiteral("min"))) {
    t.chop(3);
    factor = 60000;
  } else if (t.endsWith(QLatin1Char('s'))) {
    t.chop(1);
    factor = 1000;
  }
  const auto number = numfmt::parseNumber(t.trimmed());
  if (!number) return std::nullopt;
  const double ms = *number * factor;
  // 1e305 min would be infinite; a duration must stay a number.
  if (!std::isfinite(ms)) return std::nullopt;
  return ms;
}
