// Number formatting and parsing, see number_format.h.
#include "util/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace numfmt {

namespace {

// Exact check of whether all digits of |value| after `pos` decimals are zero: every double has
// a finite decimal expansion of at most 1074 fraction digits, so 1100 digits print it exactly.
bool isExactAt(double value, int decimals) {
  std::vector<char> buf(1500);
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1100);
  std::string s(buf.data(), res.ptr);
  auto dot = s.find('.');
  if (dot == std::string::npos) return true;
  for (size_t i = dot + 1 + static_cast<size_t>(decimals); i < s.size(); ++i) {
    if (s[i] != '0') return false;
  }
  return true;
}

std::string toFixedRaw(double value, int decimals) {
  std::array<char, 400> buf{};
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) {
    // Only astronomically large values get here; their digits matter little on screen.
    std::vector<char> big(2000);
    res = std::to_chars(big.data(), big.data() + big.size(), value, std::chars_format::fixed,
                        decimals);
    return std::string(big.data(), res.ptr);
  }
  return std::string(buf.data(), res.ptr);
}

// Adds one unit in the last place to a non-negative digit string such as "12.34" -> "12.35".
void incrementLast(std::string& digits) {
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
    char& c = digits[static_cast<size_t>(i)];
    if (c == '.' || c == '-') continue;
    if (c == '9') {
      c = '0';
      continue;
    }
    ++c;
    return;
  }
  // Carried past the first digit: "99.9" -> "100.0".
  size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  digits.insert(digits.begin() + static_cast<long>(first), '1');
}

}  // namespace

std::string fixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  if (!std::isfinite(value)) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
  }
  // One more digit than asked tells whether we sit on a possible tie.
  std::string longer = toFixedRaw(value, decimals + 1);
  if (longer.back() != '5' || !isExactAt(value, decimals + 1)) return toFixedRaw(value, decimals);
  // An exact tie: cut the 5 and round the magnitude up.
  std::string cut = longer.substr(0, longer.size() - 1);
  if (cut.back() == '.') cut.pop_back();
  incrementLast(cut);
  return cut;
}

QString fixedQ(double value, int decimals) {
  return QString::fromStdString(fixed(value, decimals));
}

size_t shortestTo(char* out, double value) {
  char* o = out;
  if (std::signbit(value)) *o++ = '-', value = -value;
  if (value == 0) {
    std::memcpy(o, "0.0", 3);
    return static_cast<size_t>(o + 3 - out);
  }
  char sci[40];
  auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  // sci is like "1.2345e+02": collect the significant digits and the exponent.
  char digits[24];
  int k = 0;
  const char* p = sci;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exp10 = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exp10);
  const int n = exp10 + 1;  // value = 0.digits × 10^n
  auto put = [&o](const char* s, int len) {
    std::memcpy(o, s, static_cast<size_t>(len));
    o += len;
  };
  if (k <= n && n <= 21) {
    put(digits, k);
    for (int i = k; i < n; ++i) *o++ = '0';
    put(".0", 2);
  } else if (0 < n && n <= 21) {
    put(digits, n);
    *o++ = '.';
    put(digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    put("0.", 2);
    for (int i = 0; i < -n; ++i) *o++ = '0';
    put(digits, k);
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      put(digits + 1, k - 1);
    }
    *o++ = 'e';
    *o++ = n - 1 >= 0 ? '+' : '-';
    auto r = std::to_chars(o, o + 8, std::abs(n - 1));
    o = r.ptr;
  }
  return static_cast<size_t>(o - out);
}

std::string shortest(double value) {
  char buf[40];
  return std::string(buf, shortestTo(buf, value));
}

double roundHalfAway(double value) { return std::round(value); }

std::optional<double> parseNumber(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars does not take a leading '+'.
  return decimalValue(std::string_view(s).substr(s[0] == '+' ? 1 : 0));
}

namespace {

// The power of ten of the first significant digit of a checked decimal text (0 for "5", -1 for
// "0.5", 3 for "2e3"), saturated far beyond any double; nothing when every digit is zero.
std::optional<long long> leadingPowerOfTen(std::string_view t) {
  size_t i = t.starts_with('-') ? 1 : 0;
  long long power = 0;
  bool found = false;
  long long intDigits = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
    if (found) {
      ++intDigits;
    } else if (t[i] != '0') {
      found = true;
      intDigits = 1;
    }
  }
  if (found) power = std::min<long long>(intDigits, 1'000'000'000) - 1;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
      if (!found) {
        --power;
        if (t[i] != '0') found = true;
      }
    }
  }
  if (!found) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    long long exponent = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
      exponent = std::min<long long>(exponent * 10 + (t[i] - '0'), 1'000'000'000);
    power += negative ? -exponent : exponent;
  }
  return power;
}

}  // namespace

std::optional<double> decimalValue(std::string_view text) {
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range is either below the smallest double or above the largest; the first digit's
    // place tells which.
    const auto power = leadingPowerOfTen(text);
    if (power && *power < 0) return text.starts_with('-') ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

long long truncToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value >= kTwo63) return std::numeric_limits<long long>::max();
  if (value < -kTwo63) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);
}

size_t shortNumberTo(char* out, double value) {
  if (!std::isfinite(value)) {
    out[0] = '0';
    return 1;
  }
  const double whole = roundHalfAway(value);
  if (std::abs(value - whole) <= 0.005) {
    // Whole numbers up to 2^53 are exact in a long long; larger doubles are all whole anyway.
    if (std::abs(whole) < 9e15) {
      const auto r = std::to_chars(out, out + 32, static_cast<long long>(whole));
      return static_cast<size_t>(r.ptr - out);
    }
    const std::string text = fixed(whole, 0);
    if (text.size() < 32) {
      std::memcpy(out, text.data(), text.size());
      return text.size();
    }
    // Beyond 1e31 no drawing means anything; the shortest form stays within the buffer.
    return shortestTo(out, whole);
  }
  // Off a whole number by more than 0.005, so the magnitude is below 9e15 (doubles from 2^52 up
  // are whole). Any drawing's coordinate is far below 1e12: there the hundredths are rounded
  // exactly in doubles, without the decimal conversions below, which a drawing of millions of
  // coordinates would spend most of its writing time in. v·100 is exactly d + err (the fused
  // multiply-add gives the product's rounding error), and d − f − 0.5 is exact too, so
  // comparing it with −err tells on which side of the half the exact value lies, a true tie
  // going away from zero.
  const double v = std::abs(value);
  if (v < 1e12) {
    const double d = v * 100;
    const double err = std::fma(v, 100, -d);
    const double f = std::floor(d);
    const auto k = static_cast<long long>(f) + (d - f - 0.5 >= -err ? 1 : 0);
    char* o = out;
    if (value < 0) *o++ = '-';
    o = std::to_chars(o, o + 20, k / 100).ptr;
    const auto cents = static_cast<int>(k % 100);
    *o++ = '.';
    *o++ = static_cast<char>('0' + cents / 10);
    *o++ = static_cast<char>('0' + cents % 10);
    return static_cast<size_t>(o - out);
  }
  // Three decimals show whether the value may lie on a tie; only then is the exact rounding of
  // fixed() needed.
  char longer[40];
  const auto l = std::to_chars(longer, longer + sizeof longer, value, std::chars_format::fixed, 3);
  // A double lies exactly half way between two hundredths only when it is a whole number of
  // eighths (k / 200 with 25 dividing k, the only such fractions a double holds): every other
  // one is rounded to the nearest by to_chars itself, without fixed()'s exact expansion, which
  // a drawing of millions of coordinates would otherwise pay for one number in ten.
  if (l.ptr[-1] != '5' || value * 8 != std::floor(value * 8)) {
    const auto r = std::to_chars(out, out + 32, value, std::chars_format::fixed, 2);
    return static_cast<size_t>(r.ptr - out);
  }
  const std::string text = fixed(value, 2);
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

void appendShortNumber(QString& out, double value) {
  char buffer[40];
  const size_t n = shortNumberTo(buffer, value);
  out += QLatin1StringView(buffer, static_cast<qsizetype>(n));
}

void appendShortNumber(std::string& out, double value) {
  char buffer[40];
  out.append(buffer, shortNumberTo(buffer, value));
}

}  // namespace numfmt

QString _n(double value) {
  QString out;
  numfmt::appendShortNumber(out, value);
  return out;
}
