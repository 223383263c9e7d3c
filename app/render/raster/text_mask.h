// A line of text rendered once as coverage and laid on images again and again.
//
// Drawing a text with QPainter shapes it anew every time, which costs far more than laying its
// glyphs; the views draw the same labels frame after frame. A mask is what Qt's raster engine
// lays for one text at one size, scale and sub-pixel position, and laying it blends the colour
// as that engine blends its glyphs (with the same gamma on opaque pixels), so a text laid from a
// mask looks like the text drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <vector>

namespace render {

struct TextMask {
  // One row of covered pixels: from column x (device pixels from the pixel holding the text's
  // origin), count of them, their coverage at offset in `coverage`.
  struct Row {
    int x;
    int count;
    int offset;
  };
  int top = 0;            // the first row's place below the origin pixel's row
  std::vector<Row> rows;  // from top down, empty rows left out at both ends
  std::vector<std::uint8_t> coverage;

  size_t bytes() const { return coverage.size() + rows.size() * sizeof(Row) + sizeof(TextMask); }
};

// The text in `font` with its baseline's start at (x64 / 64, y64 / 64) of a device pixel (both
// in 0..63), under a painter scaled by `scale`, on an image of the dots per metre given (the
// font's points become pixels at its dpi). `ascent`, `descent` and `advance` are the font's and
// the text's measures in the painter's units; they bound the box rendered.
TextMask makeTextMask(const QFont& font, const QString& text, double ascent, double descent,
                      double advance, double scale, int x64, int y64, int dotsPerMeterX,
                      int dotsPerMeterY);

// A picture of a text turned: `picture` (white on transparent, premultiplied) drawn smoothed into
// `target` (in the painter's units, about the text's centre) under `linear` (the painter's turn
// and scale, without its translation), the centre at (x64 / 64, y64 / 64) of the origin pixel.
TextMask makeTurnedMask(const QImage& picture, const QRectF& target, const QTransform& linear,
                        int x64, int y64);

// A transparent premultiplied picture of w × h pixels at the dots per metre given, with a painter
// on it, for a text set upright to be turned by makeTurnedMask (`upright`) or for such a text
// turned (`turned`, made while an upright one is read), and then dropped. Each kind is a corner
// of a picture the thread keeps, whose painter stays on it while a hold (below) lives on the
// thread: beginning a painter on a fresh picture costs more than drawing a label on it. The
// painter is clipped to the w × h pixels and comes without a transform; the rest of its state is
// as the last user left it. A picture too large for the kept one, or asked for while one of its
// kind lives, gets a picture and painter of its own.
class ScratchPicture {
 public:
  enum class Kind { upright, turned };
  ScratchPicture(Kind kind, int w, int h, int dotsPerMeterX, int dotsPerMeterY);
  ~ScratchPicture();
  ScratchPicture(const ScratchPicture&) = delete;
  ScratchPicture& operator=(const ScratchPicture&) = delete;

  QPainter& painter() { return *painter_; }
  // What was drawn, valid while this lives.
  const QImage& picture() const { return picture_; }

 private:
  Kind kind_;
  QPainter* painter_ = nullptr;
  QImage picture_;
  std::unique_ptr<QPainter> own_;  // on a picture of its own
};

// While a thread holds them, the painters of its scratch pictures stay on them from one picture
// to the next; the last release ends them. A paint that makes many masks holds them throughout
// (every TextKit does), releasing them once for each hold.
void holdScratchPictures();
void releaseScratchPictures();

// How a mask is laid: as the raster engine lays glyphs (partly covered pixels over opaque ones
// blended in the font-smoothing gamma's linear light) or as it draws a picture (plainly).
enum class MaskBlend { glyphs, picture };

// The mask laid on a 32-bit premultiplied (or RGB32) image in `colour`, its origin pixel at
// (x, y); what falls outside the image is left out.
void layTextMask(QImage& image, const TextMask& mask, int x, int y, const QColor& colour,
                 MaskBlend blend = MaskBlend::glyphs);

}  // namespace render
