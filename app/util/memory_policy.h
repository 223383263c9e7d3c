// How the process keeps the memory it frees.
#pragma once

namespace util {

// Lets the C library keep blocks of up to 32 MB on its heap, and up to 64 MB freed at a heap's
// top, instead of mapping each large block afresh and handing freed memory straight back. A large
// chart's tables, lists and pictures are made and dropped on every edit and every frame, and memory
// the system maps afresh is cleared page by page at its first touch: on a 20,000-action chart that
// was most of the critical path's 33 ms, worked out on every edit. Called once, at start-up; a
// system whose C library has no such settings keeps its own ways.
void keepFreedMemory();

}  // namespace util
