// Number texts shared by the file writers and every display of a number, and the one parser
// for numbers typed by the user.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace numfmt {

// Fixed point with `decimals` digits after the point (clamped to 0..20). A value lying exactly
// halfway in binary rounds away from zero (0.125 -> "0.13"), unlike printf's round-to-even;
// 2.675 is really 2.67499... and stays "2.67".
std::string fixed(double value, int decimals);
QString fixedQ(double value, int decimals);

// Shortest text that reads back as the same double, in the form the document files use:
// integral values keep ".0" (45.0), exponent notation only from 1e21 up or below 1e-6
// (1e+21, 1e-7). Only finite values; the caller refuses the others.
std::string shortest(double value);
// The same into a buffer of at least 32 characters; returns the length written.
size_t shortestTo(char* out, double value);

// Rounds halfway cases away from zero (std::round does; kept here so callers share one rule).
double roundHalfAway(double value);

// A number as typed: trimmed, optional sign, digits, optional fraction and exponent, C locale.
// Anything else, or a value that is not finite, gives nothing.
std::optional<double> parseNumber(const QString& text);

// The double of a decimal number text already checked to be one (optional '-', digits, optional
// fraction and exponent). A value too small for a double is zero with its sign, as the number it
// is; one too large gives nothing.
std::optional<double> decimalValue(std::string_view text);

// Truncates toward zero into the 64-bit range; non-finite or out-of-range values are clamped
// (NaN gives 0) so a hostile file can never cause undefined behaviour.
long long truncToInt(double value);

// The number form of the architecture SVG and DXF (`_n`) into a buffer of at least 32
// characters, returning the length written; see _n below.
size_t shortNumberTo(char* out, double value);
void appendShortNumber(QString& out, double value);
void appendShortNumber(std::string& out, double value);

}  // namespace numfmt

// The number form of the architecture exports: a value within 0.005 of its nearest whole number
// (halves away from zero) as that whole number ("12", "0", "-3", never "-0"), any other with two
// decimals, the exact value rounded to the nearest and exact halves away from zero ("12.01",
// "-0.01"). A value that is not finite, which only an absurd magnitude can produce on the way,
// is written 0: one "NaN" in a drawing makes CAD programs refuse the whole file.
QString _n(double value);
