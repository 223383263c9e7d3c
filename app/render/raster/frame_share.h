// Work that the strips of one frame share.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "render/raster/strip_paint.h"

namespace render {

// The spread of a plan whose stages hand out no items.
inline constexpr auto kNoItems = [](auto&, int, size_t, size_t) {};

// What a painter works out for a frame that does not depend on where it draws (routes, label
// places): made for one canvas size by the thread that paints the frame, wholly, before its
// strips start (see the rule in strip_paint.h: no strip ever waits for a stage another thread is
// making). The strips only read it. A paint at another size, or before it is made, works it out
// itself.
//
// make(plan, k) makes stage k, in order. It may return a count of items, which
// spread(plan, k, begin, end) then works on, shared out over the painting threads, each item
// written by one thread only.
template <typename Plan>
class FrameShare {
 public:
  static constexpr int kStages = 2;

  explicit FrameShare(QSizeF size) : size_(size) {}
  // A share whose stages are all made: a plan worked out before, for a frame at `size`.
  FrameShare(QSizeF size, Plan plan) : size_(size), plan_(std::move(plan)), made_(true) {}
  FrameShare(const FrameShare&) = delete;
  FrameShare& operator=(const FrameShare&) = delete;

  QSizeF size() const { return size_; }
  bool made() const { return made_; }
  // Only once made.
  const Plan& plan() const { return plan_; }

  // Makes every stage not yet made, on the calling thread, each stage's items shared out. Before
  // the strips start, never from one of them.
  template <typename Make>
  const Plan& make(Make&& make) {
    return this->make(make, kNoItems);
  }
  template <typename Make, typename Spread>
  const Plan& make(Make&& make, Spread&& spread) {
    if (made_) return plan_;
    for (int k = 0; k < kStages; ++k) {
      const size_t items = countOf(make, plan_, k);
      if (items > 0) {
        shareOut(items, kChunk, [&](size_t begin, size_t end) { spread(plan_, k, begin, end); });
      }
    }
    made_ = true;
    return plan_;
  }

  // What make(plan, k) hands out: its count, none where it returns nothing.
  template <typename Make>
  static size_t countOf(Make& make, Plan& plan, int k) {
    if constexpr (std::is_void_v<decltype(make(plan, k))>) {
      make(plan, k);
      return 0;
    } else {
      return static_cast<size_t>(make(plan, k));
    }
  }

  // Items a thread takes at a time.
  static constexpr size_t kChunk = 64;

 private:
  QSizeF size_;
  Plan plan_;
  bool made_ = false;
};

// A paint's plan: the shared one when `share` was made for `size`, else its own, made by stages
// as the paint asks for them.
template <typename Plan>
class StagedPlan {
 public:
  StagedPlan(const FrameShare<Plan>* share, QSizeF size)
      : share_(share != nullptr && share->made() && share->size() == size ? share : nullptr) {}

  template <typename Make>
  const Plan& upTo(int stage, Make&& make) {
    return upTo(stage, make, kNoItems);
  }
  template <typename Make, typename Spread>
  const Plan& upTo(int stage, Make&& make, Spread&& spread) {
    if (share_ != nullptr) return share_->plan();
    for (; made_ <= stage && made_ < FrameShare<Plan>::kStages; ++made_) {
      const size_t items = FrameShare<Plan>::countOf(make, own_, made_);
      if (items > 0) spread(own_, made_, 0, items);
    }
    return own_;
  }

 private:
  const FrameShare<Plan>* share_;
  Plan own_;
  int made_ = 0;
};

// Where the strips of a frame lay the labels made for them together (BarPainter::shareLabels,
// CircularPainter::shareLabels): the strips' transform from chart coordinates to the pixels of
// the image they paint, its size and resolution, and the frame in chart coordinates.
struct LabelFrame {
  QTransform toDevice;
  QSize pixels;
  int dpmX = 0, dpmY = 0;
  QRectF visible;
};

// The labels a painter's strips share (a LabelFrame with what the painter keeps beside it) for
// the frame: none for an image the strips do not paint (one not of 32 bits) or a transform that
// cannot be undone.
template <typename Labels>
std::shared_ptr<Labels> labelFrameFor(const QTransform& toDevice, const QImage& image) {
  static_assert(std::is_base_of_v<LabelFrame, Labels>);
  if (image.isNull() || image.depth() != 32) return nullptr;
  bool invertible = false;
  const QTransform back = toDevice.inverted(&invertible);
  if (!invertible) return nullptr;
  auto labels = std::make_shared<Labels>();
  labels->toDevice = toDevice;
  labels->pixels = image.size();
  labels->dpmX = image.dotsPerMeterX();
  labels->dpmY = image.dotsPerMeterY();
  labels->visible = back.mapRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
  return labels;
}

}  // namespace render
