// Work that the strips of one frame share.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <memory>
#include <type_traits>
#include <utility>

#include "util/shared_items.h"

namespace render {

// The spread of a plan whose stages hand out no items.
inline constexpr auto kNoItems = [](auto&, int, size_t, size_t) {};

// What a painter works out for a frame that does not depend on where it draws (routes, label
// places): made for one canvas size before the strips start, in stages, each worked out once by
// whichever thread asks first while the others wait for it. A strip asks for a stage only when it
// is about to draw with it, so the lines can be drawn while the labels over them are still being
// placed. A paint at another size works it out itself.
//
// make(plan, k) makes stage k. It may return a count of items, which spread(plan, k, begin, end)
// then works on: every thread that asks for the stage meanwhile takes a share of them, each item
// written by one thread only.
template <typename Plan>
class FrameShare {
 public:
  static constexpr int kStages = 2;

  explicit FrameShare(QSizeF size) : size_(size) {}
  // A share whose stages are all made: a plan worked out before, for a frame at `size`.
  FrameShare(QSizeF size, Plan plan) : size_(size), plan_(std::move(plan)) {
    for (std::once_flag& once : once_) std::call_once(once, [] {});
  }
  FrameShare(const FrameShare&) = delete;
  FrameShare& operator=(const FrameShare&) = delete;

  QSizeF size() const { return size_; }
  // The plan with its stages up to `stage` made, once each, in order. A stage may only add to
  // the plan, never change what an earlier one made, which other strips are reading meanwhile.
  template <typename Make>
  const Plan& upTo(int stage, Make&& make) {
    return upTo(stage, make, kNoItems);
  }
  template <typename Make, typename Spread>
  const Plan& upTo(int stage, Make&& make, Spread&& spread) {
    for (int k = 0; k <= stage && k < kStages; ++k) {
      util::SharedItems& items = items_[static_cast<size_t>(k)];
      std::call_once(once_[static_cast<size_t>(k)], [&] { items.reset(countOf(make, plan_, k)); });
      items.work([&](size_t begin, size_t end) { spread(plan_, k, begin, end); });
    }
    return plan_;
  }

  // For the thread that prepares a frame while its strips start: each stage made as soon as the
  // one before it is made, its items left to the strips that ask for it meanwhile, then a share
  // of the items still left. Only for a plan whose stages need nothing of an earlier stage's
  // items: the labels of a chart placed while the strips work out how its routes look.
  template <typename Make, typename Spread>
  void ahead(Make&& make, Spread&& spread) {
    for (int k = 0; k < kStages; ++k) {
      util::SharedItems& items = items_[static_cast<size_t>(k)];
      std::call_once(once_[static_cast<size_t>(k)], [&] { items.reset(countOf(make, plan_, k)); });
    }
    for (int k = 0; k < kStages; ++k) {
      items_[static_cast<size_t>(k)].work(
          [&](size_t begin, size_t end) { spread(plan_, k, begin, end); });
    }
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

 private:
  QSizeF size_;
  std::array<std::once_flag, kStages> once_;
  std::array<util::SharedItems, kStages> items_;
  Plan plan_;
};

// A paint's plan, made by stages: the shared one when `share` was made for `size`, else its own.
template <typename Plan>
class StagedPlan {
 public:
  StagedPlan(FrameShare<Plan>* share, QSizeF size)
      : share_(share != nullptr && share->size() == size ? share : nullptr) {}

  template <typename Make>
  const Plan& upTo(int stage, Make&& make) {
    return upTo(stage, make, kNoItems);
  }
  template <typename Make, typename Spread>
  const Plan& upTo(int stage, Make&& make, Spread&& spread) {
    if (share_ != nullptr) return share_->upTo(stage, make, spread);
    for (; made_ <= stage && made_ < FrameShare<Plan>::kStages; ++made_) {
      const size_t items = FrameShare<Plan>::countOf(make, own_, made_);
      if (items > 0) spread(own_, made_, 0, items);
    }
    return own_;
  }

 private:
  FrameShare<Plan>* share_;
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
