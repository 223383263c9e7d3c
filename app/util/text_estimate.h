// How wide a line of text is drawn by readers we cannot ask: the text exports (SVG, DXF) decide
// where a label goes and where it is cut without the fonts of the program that opens them.
#pragma once

#include <QString>

namespace textest {

// The width of one line at the font size `em` (the em square's height), as the sans-serif
// Chinese faces the exports name draw it (Microsoft YaHei, Noto Sans CJK): ideographs, kana,
// full-width forms and the ellipsis one em, ASCII by the faces' own advances, a little wider
// than the wider of their regular and bold cuts, anything else 0.6 em. Never narrower than the
// readers draw it, so a text this says fits does fit.
double width(const QString& text, double em);

// The text cut at the end with "…" so that it is at most `maxWidth` wide by width(); the text
// itself when it fits, "…" alone when not even one character does.
QString elided(const QString& text, double em, double maxWidth);

}  // namespace textest
