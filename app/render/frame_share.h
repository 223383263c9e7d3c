// Work that the strips of one frame share.
#pragma once

#include <QSizeF>
#include <mutex>

namespace render {

// What a painter works out for a frame that does not depend on where it draws (routes, label
// places): made for one canvas size before the strips start, worked out once by whichever
// thread asks first while the others wait for it. A paint at another size works it out itself.
template <typename Plan>
class FrameShare {
 public:
  explicit FrameShare(QSizeF size) : size_(size) {}
  FrameShare(const FrameShare&) = delete;
  FrameShare& operator=(const FrameShare&) = delete;

  QSizeF size() const { return size_; }
  // The plan, made by make(size()) the first time it is asked for.
  template <typename Make>
  const Plan& get(Make&& make) {
    std::call_once(once_, [&] { plan_ = make(size_); });
    return plan_;
  }

 private:
  QSizeF size_;
  std::once_flag once_;
  Plan plan_;
};

// The shared plan when `share` was made for `size`, else `own` made by make(size).
template <typename Plan, typename Make>
const Plan& sharedOrOwn(FrameShare<Plan>* share, QSizeF size, Plan& own, Make&& make) {
  if (share != nullptr && share->size() == size) return share->get(make);
  own = make(size);
  return own;
}

}  // namespace render
