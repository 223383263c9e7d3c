// Work that the strips of one frame share.
#pragma once

#include <QSizeF>
#include <array>
#include <mutex>

namespace render {

// What a painter works out for a frame that does not depend on where it draws (routes, label
// places): made for one canvas size before the strips start, in stages, each worked out once by
// whichever thread asks first while the others wait for it. A strip asks for a stage only when it
// is about to draw with it, so the lines can be drawn while the labels over them are still being
// placed. A paint at another size works it out itself.
template <typename Plan>
class FrameShare {
 public:
  static constexpr int kStages = 2;

  explicit FrameShare(QSizeF size) : size_(size) {}
  FrameShare(const FrameShare&) = delete;
  FrameShare& operator=(const FrameShare&) = delete;

  QSizeF size() const { return size_; }
  // The plan with its stages up to `stage` made: make(plan, k) makes stage k, once, after the
  // stages before it. A stage may only add to the plan, never change what an earlier one made,
  // which other strips are reading meanwhile.
  template <typename Make>
  const Plan& upTo(int stage, Make&& make) {
    for (int k = 0; k <= stage && k < kStages; ++k) {
      std::call_once(once_[static_cast<size_t>(k)], [&] { make(plan_, k); });
    }
    return plan_;
  }

 private:
  QSizeF size_;
  std::array<std::once_flag, kStages> once_;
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
    if (share_ != nullptr) return share_->upTo(stage, make);
    for (; made_ <= stage && made_ < FrameShare<Plan>::kStages; ++made_) make(own_, made_);
    return own_;
  }

 private:
  FrameShare<Plan>* share_;
  Plan own_;
  int made_ = 0;
};

}  // namespace render
