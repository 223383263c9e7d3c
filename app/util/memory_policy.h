// Memory of its own for blocks of several megabytes.
#pragma once

#include <cstddef>
#include <string>

namespace util {

// Blocks of several megabytes (a large document's text read from its file) get memory of their
// own, aligned and marked for the system's large pages (2 MB) where it has them: a large page is
// cleared at one fault and held in one entry of the address cache, where the 4 KB pages of the
// heap cost a fault each, and on a large chart's text that was most of what reading it took.
// Smaller blocks come from the heap. Throws std::bad_alloc when there is no memory.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

// Text that may run to megabytes, such as a document file's.
using LargeText = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;

}  // namespace util
