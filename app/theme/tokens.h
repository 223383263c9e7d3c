// The theme colour sets: 36 colours, two opacities and the brightness, in a dark and a light
// constant set. Plain data, so the text exports can use them without the UI layer.
#pragma once

#include <QtGlobal>

enum class Brightness { dark, light };

struct Tokens {
  quint32 background = 0;
  quint32 surfaceLow = 0;
  quint32 canvas = 0;
  quint32 toolbar = 0;
  quint32 panel = 0;
  quint32 card = 0;
  quint32 dialog = 0;
  quint32 border = 0;
  quint32 borderStrong = 0;
  quint32 text = 0;
  quint32 textSecondary = 0;
  quint32 textMuted = 0;
  quint32 textFaint = 0;
  quint32 accent = 0;
  quint32 accent2 = 0;
  quint32 success = 0;
  quint32 warning = 0;
  quint32 danger = 0;
  quint32 depFs = 0;
  quint32 depSs = 0;
  quint32 critical = 0;
  quint32 onBadge = 0;
  quint32 dial = 0;
  quint32 onAction = 0;
  quint32 onAccent = 0;
  quint32 laneEven = 0;
  quint32 laneOdd = 0;
  quint32 ringBorder = 0;
  quint32 laneLabel = 0;
  quint32 note = 0;
  quint32 track = 0;
  quint32 selectedRow = 0;
  quint32 gridDot = 0;
  quint32 shadow = 0;
  double shadowAlpha = 0;
  quint32 outline = 0;
  quint32 darkest = 0;
  double wrapAlpha = 0;
  Brightness brightness = Brightness::light;

  bool operator==(const Tokens&) const = default;
};

extern const Tokens darkTokens;
extern const Tokens lightTokens;

// The set the controller's brightness selects.
inline const Tokens& tokensFor(Brightness b) {
  return b == Brightness::dark ? darkTokens : lightTokens;
}
