// Contrast and composition of label colours; see label_colors.h.
#include "util/label_colors.h"

#include <algorithm>
#include <cmath>

namespace labelcolors {

namespace {

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int channel(quint32 c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The colour moved toward `target` by t (0: itself, 1: the target), opaque.
quint32 toward(quint32 c, quint32 target, double t) {
  quint32 out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double v = channel(c, shift) + (channel(target, shift) - channel(c, shift)) * t;
    out |= static_cast<quint32>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)) << shift;
  }
  return out;
}

}  // namespace

double relativeLuminance(quint32 c) {
  return 0.2126 * linear(channel(c, 16)) + 0.7152 * linear(channel(c, 8)) +
         0.0722 * linear(channel(c, 0));
}

double contrastRatio(quint32 a, quint32 b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

quint32 over(quint32 top, quint32 bottom) {
  const double a = channel(top, 24) / 255.0;
  quint32 out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double v = channel(top, shift) * a + channel(bottom, shift) * (1 - a);
    out |= static_cast<quint32>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)) << shift;
  }
  return out;
}

quint32 readableOn(quint32 argb, quint32 background, double ratio) {
  const quint32 c = argb | 0xFF000000u;
  if (contrastRatio(c, background) >= ratio) return c;
  // Black and white are the ends that always reach the ratio from a background that needs it.
  const quint32 end = relativeLuminance(background) > 0.18 ? 0xFF000000u : 0xFFFFFFFFu;
  double lo = 0, hi = 1;
  for (int i = 0; i < 20; ++i) {
    const double mid = (lo + hi) / 2;
    (contrastRatio(toward(c, end, mid), background) >= ratio ? hi : lo) = mid;
  }
  return toward(c, end, hi);
}

}  // namespace labelcolors
