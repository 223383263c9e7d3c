// Advances of the exports' faces, for the text exports' label fitting; see text_estimate.h.
#include "util/text_estimate.h"

namespace textest {

namespace {

// Hundredths of an em for U+0020..U+007E: the wider of Noto Sans CJK SC's regular and bold
// advances, rounded up; Microsoft YaHei's Latin is within a few hundredths of them.
constexpr unsigned char kAscii[95] = {
    23, 37, 58, 59, 59, 97, 74, 33, 38, 38, 51, 59, 33, 37, 33, 40, 59, 59, 59, 59, 59, 59, 59, 59,
    59, 59, 33, 33, 59, 59, 59, 52, 101, 65, 69, 66, 72, 62, 59, 72, 76, 33, 57, 69, 58, 86, 75, 77,
    67, 77, 69, 63, 63, 75, 62, 92, 63, 58, 62, 38, 40, 38, 59, 57, 63, 60, 65, 53, 65, 59, 38, 60,
    64, 31, 31, 61, 32, 97, 65, 63, 65, 65, 44, 50, 43, 64, 58, 87, 57, 58, 52, 38, 30, 38, 59};
// The faces' own advances, with room for a reader's rounding and a heavier weight.
constexpr double kMargin = 1.05;

bool fullWidth(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || c == 0x2026 || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// One UTF-16 unit's share, in ems: a pair of surrogates is one full-width character.
double advance(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return kAscii[c - 0x20] / 100.0 * kMargin;
  if (c < 0x20 || c == 0x7F) return 0;
  if (c >= 0xDC00 && c <= 0xDFFF) return 0;
  if (c >= 0xD800 && c <= 0xDBFF) return 1;
  return fullWidth(c) ? 1 : 0.6 * kMargin;
}

}  // namespace

double width(const QString& text, double em) {
  double w = 0;
  for (const QChar ch : text) w += advance(ch.unicode());
  return w * em;
}

QString elided(const QString& text, double em, double maxWidth) {
  if (width(text, em) <= maxWidth) return text;
  const double room = maxWidth - width(QStringLiteral("…"), em);
  double w = 0;
  qsizetype keep = 0;
  while (keep < text.size()) {
    qsizetype next = keep + 1;
    // A surrogate pair is kept or cut whole.
    if (text.at(keep).isHighSurrogate() && next < text.size() && text.at(next).isLowSurrogate())
      ++next;
    double step = 0;
    for (qsizetype i = keep; i < next; ++i) step += advance(text.at(i).unicode()) * em;
    if (w + step > room) break;
    w += step;
    keep = next;
  }
  return text.left(keep) + QStringLiteral("…");
}

}  // namespace textest
