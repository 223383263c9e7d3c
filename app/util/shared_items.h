// Items worked through in one call.
#pragma once

#include <cstddef>
#include <utility>

namespace util {

// The stretch of items the callers of workOnPool group their work by.
struct SharedItems {
  static constexpr std::size_t kChunk = 128;
};

// work(begin, end) over the items from 0 to count, on the calling thread. The core keeps no
// threads of its own: what painting shares out over threads goes through render::shareOut, whose
// tasks never wait (Qt's raster engine waits on its global pool, so a task of ours waiting there
// could stop every painter). `alone` is kept for the callers that still name it.
template <typename Work>
void workOnPool(std::size_t count, std::size_t /*alone*/, Work&& work) {
  if (count > 0) std::forward<Work>(work)(std::size_t{0}, count);
}

}  // namespace util
