// Colours that keep a label readable on what lies behind it: the contrast of two colours as the
// accessibility guidelines measure it, a colour laid over another, and the nearest shade of a
// colour that reads on a background.
#pragma once

#include <QtGlobal>

namespace labelcolors {

// The guidelines' relative luminance of the colour's red, green and blue (alpha ignored), 0..1.
double relativeLuminance(quint32 argb);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(quint32 a, quint32 b);
// `top` composited over the opaque `bottom` by top's alpha: the colour a viewer sees.
quint32 over(quint32 top, quint32 bottom);
// The colour itself (opaque) where it has `ratio` against the background; else the least darkened
// (on a light background) or lightened (on a dark one) shade of it that has, keeping its hue, so
// that a label still tells which bar it belongs to.
quint32 readableOn(quint32 argb, quint32 background, double ratio = 4.5);

}  // namespace labelcolors
