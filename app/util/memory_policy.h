// How the process keeps the memory it frees.
#pragma once

#include <cstddef>
#include <string>

namespace util {

// Lets the C library keep blocks of up to 32 MB on its heap, and up to 64 MB freed at a heap's
// top, instead of mapping each large block afresh and handing freed memory straight back. A large
// chart's tables, lists and pictures are made and dropped on every edit and every frame, and memory
// the system maps afresh is cleared page by page at its first touch: on a 20,000-action chart that
// was most of the critical path's 33 ms, worked out on every edit. Called once, at start-up; a
// system whose C library has no such settings keeps its own ways.
void keepFreedMemory();

// Gives the calling thread's heap room for `bytes` ahead of need, without touching it (no memory
// is taken until used). A thread's own heap otherwise grows by a page or so at a time, and each
// growth changes the address space under a lock that every other thread of the process then
// waits behind when it touches a fresh page: the painting threads of a large chart's first frame,
// making tens of megabytes of labels together, lost some 50 ms to it on a busy machine. For the
// program's long-lived threads, once each; nothing unless keepFreedMemory() has been called.
void growThreadHeap(std::size_t bytes);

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
