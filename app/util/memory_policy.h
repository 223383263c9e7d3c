// How the process keeps the memory it frees.
#pragma once

#include <cstddef>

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

}  // namespace util
