// The small text forms the export writers share: the number forms, the colour form `_hex` and
// the escape `_esc` of texts written into XML (SVG, drawio).
#pragma once

#include <QString>

namespace exportfmt {

// Fixed point with `decimals` digits after the point (the F0, F1 and F2 forms): the exact value
// rounded to the nearest, exact halves away from zero. A value that is not a number is "NaN",
// infinities are "Infinity" and "-Infinity", and magnitudes from 1e21 up take the shortest form
// ("1e+21"), as a number's fixed-point text does in the browsers that read these files.
QString fixed(double value, int decimals);
void appendFixed(QString& out, double value, int decimals);

// The shortest text that reads back as the same double (the S form): whole numbers keep ".0"
// ("34.0"), exponents only below 1e-6 or from 1e21 up. NaN and the infinities as in fixed().
QString shortest(double value);
void appendShortest(QString& out, double value);

// Whether XML 1.0 can carry the UTF-16 unit at `i` of the text: not the control codes other
// than tab, line feed and carriage return, not U+FFFE and U+FFFF, and no surrogate without its
// partner. A name pasted from elsewhere may hold any of them, and one of them makes the whole
// file unreadable to every XML parser.
bool xmlAllows(const QString& text, qsizetype i);

}  // namespace exportfmt

// "#" and the colour's red, green and blue bytes as six lower-case hex digits; alpha dropped.
QString _hex(quint32 color);
// "&", "<", ">" and the double quote as "&amp;", "&lt;", "&gt;" and "&quot;"; everything else
// kept, except the characters XML cannot carry (exportfmt::xmlAllows), which are dropped.
QString _esc(const QString& text);
void appendEsc(QString& out, const QString& text);
