// See memory_policy.h.
#include "util/memory_policy.h"

#include <cstdlib>  // the C library's own headers, which tell which library it is

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace util {

namespace {

// Below this a block stays on the heap: the large pages pay off only for several of them.
constexpr std::size_t kOwnMemory = std::size_t{4} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t wholeLargePages(std::size_t bytes) {
  return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kOwnMemory) {
    // Mapped with a large page's worth to spare, then cut to whole large pages on their bounds:
    // the system backs only aligned stretches with large pages.
    const std::size_t size = wholeLargePages(bytes);
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::size_t after = kLargePage - (aligned - start);  // the spare page's rest
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint; may be declined
    return reinterpret_cast<void*>(aligned);
  }
#endif
  return ::operator new(bytes);
}

void freeLarge(void* block, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kOwnMemory) {
    munmap(block, wholeLargePages(bytes));
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace util
