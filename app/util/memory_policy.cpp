// See memory_policy.h.
#include "util/memory_policy.h"

#include <cstdlib>  // the C library's own headers, which tell which library it is

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace util {

namespace {

#if defined(__GLIBC__)
constexpr int kMappedFrom = 32 << 20;
constexpr int kTrimmedFrom = 64 << 20;
std::atomic<bool> keeping{false};
#endif

}  // namespace

void keepFreedMemory() {
#if defined(__GLIBC__)
  // Both are the largest the library would reach by itself after freeing large blocks a few
  // times (its own upper bound of the mapping threshold, twice that for trimming); set from the
  // start, the first large document does not pay for finding them.
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimmedFrom);
  keeping = true;
#endif
}

void growThreadHeap(std::size_t bytes) {
#if defined(__GLIBC__)
  // A block below the mapping threshold comes from the thread's heap, which grows to hold it;
  // freed, it stays there as room, the trimming threshold being higher still. Only under the
  // thresholds set above: under the library's own, such a block would be mapped and unmapped,
  // moving them. Called through pointers the compiler cannot see through: it may drop an
  // allocation that nothing uses.
  if (!keeping || bytes >= static_cast<std::size_t>(kMappedFrom)) return;
  void* (*volatile allocate)(std::size_t) = std::malloc;
  void (*volatile release)(void*) = std::free;
  release(allocate(bytes));
#else
  (void)bytes;
#endif
}

}  // namespace util
