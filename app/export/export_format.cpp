// The number, colour and escape forms of the export writers, see export_format.h.
#include "export/export_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "util/number_format.h"

namespace exportfmt {

namespace {

// NaN and the infinities, which the number forms of util/ leave to their callers.
bool appendNonFinite(QString& out, double value) {
  if (std::isnan(value)) {
    out += QLatin1StringView("NaN");
  } else if (std::isinf(value)) {
    out += value > 0 ? QLatin1StringView("Infinity") : QLatin1StringView("-Infinity");
  } else {
    return false;
  }
  return true;
}

}  // namespace

void appendFixed(QString& out, double value, int decimals) {
  if (appendNonFinite(out, value)) return;
  if (std::abs(value) >= 1e21) {
    appendShortest(out, value);
    return;
  }
  decimals = std::clamp(decimals, 0, 20);
  // The writers put out millions of these: digits on the stack where one more digit shows that
  // the value cannot lie on a tie; the rounding rule of ties is numfmt's.
  char buffer[64];
  auto longer =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals + 1);
  if (longer.ec == std::errc() && longer.ptr[-1] != '5') {
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) {
      out += QLatin1StringView(buffer, r.ptr - buffer);
      return;
    }
  }
  const std::string text = numfmt::fixed(value, decimals);
  out += QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

QString fixed(double value, int decimals) {
  QString out;
  appendFixed(out, value, decimals);
  return out;
}

void appendShortest(QString& out, double value) {
  if (appendNonFinite(out, value)) return;
  char buffer[40];
  const size_t n = numfmt::shortestTo(buffer, value);
  out += QLatin1StringView(buffer, static_cast<qsizetype>(n));
}

QString shortest(double value) {
  QString out;
  appendShortest(out, value);
  return out;
}

bool xmlAllows(const QString& text, qsizetype i) {
  const char16_t c = text.at(i).unicode();
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  if (QChar::isHighSurrogate(c)) {
    return i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode());
  }
  if (QChar::isLowSurrogate(c)) return i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode());
  return true;
}

}  // namespace exportfmt

QString _hex(quint32 color) {
  // As colorToHex, without the cost of QString::arg: a writer puts out one for every element.
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[7] = {'#'};
  for (int i = 0; i < 6; ++i) text[1 + i] = kDigits[(color >> (20 - 4 * i)) & 0xF];
  return QString::fromLatin1(text, 7);
}

void appendEsc(QString& out, const QString& text) {
  const qsizetype n = text.size();
  qsizetype run = 0;  // start of the stretch not yet copied
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    QLatin1StringView entity;
    switch (c) {
      case u'&':
        entity = QLatin1StringView("&amp;");
        break;
      case u'<':
        entity = QLatin1StringView("&lt;");
        break;
      case u'>':
        entity = QLatin1StringView("&gt;");
        break;
      case u'"':
        entity = QLatin1StringView("&quot;");
        break;
      default:
        // Most texts hold neither control codes nor surrogates: one comparison each.
        if ((c >= 0x20 && c < 0xD800) || exportfmt::xmlAllows(text, i)) continue;
        break;  // dropped
    }
    out += QStringView(text).sliced(run, i - run);
    out += entity;
    run = i + 1;
  }
  if (run == 0) {
    out += text;
  } else {
    out += QStringView(text).sliced(run);
  }
}

QString _esc(const QString& text) {
  QString out;
  out.reserve(text.size());
  appendEsc(out, text);
  return out;
}
