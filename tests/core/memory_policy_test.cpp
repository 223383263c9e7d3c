// The process's way with freed memory: what a large chart frees on one edit is there for the
// next, not handed back to the system and cleared by it page by page again.
#include "util/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <thread>
#include <vector>

// Under the address sanitizer its own allocator serves malloc, with rules of its own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUOR_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELQUOR_OWN_ALLOCATOR 1
#endif

namespace {

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Why the C library's heap is not the one these tests know, or none where it is.
const char* notThisLibrarysWays() {
#if !defined(__GLIBC__)
  return "the C library keeps its own ways";
#elif defined(VELQUOR_OWN_ALLOCATOR)
  return "the sanitizer's allocator serves malloc";
#else
  return nullptr;
#endif
}

// 24 MB in blocks of 64 kB, as an edit's lists and tables come, each page written, then freed.
void makeAndFree() {
  constexpr size_t kBlock = 64 << 10;
  std::vector<volatile char*> blocks;
  for (int i = 0; i < 384; ++i) {
    auto* block = static_cast<volatile char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    for (size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
    blocks.push_back(block);
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(const_cast<char*>(*it));
}

TEST(MemoryPolicy, WhatAnEditFreesIsThereForTheNextWithoutTheSystemClearingItAgain) {
  if (const char* why = notThisLibrarysWays()) GTEST_SKIP() << why;
  util::keepFreedMemory();
  makeAndFree();
  const long before = minorFaults();
  makeAndFree();
  // 6,144 pages were written: handed back, each would be cleared and mapped again.
  EXPECT_LT(minorFaults() - before, 300);
}

// A painting thread's heap gets its room for a large frame when the thread is readied: the room
// is there to allocate from, and no memory is taken for it until used.
TEST(MemoryPolicy, AThreadsHeapGetsItsRoomUpFrontWithoutTakingMemory) {
  if (const char* why = notThisLibrarysWays()) GTEST_SKIP() << why;
#if defined(__GLIBC__)
  util::keepFreedMemory();
  constexpr size_t kRoom = 24 << 20;
  std::thread([&] {
    const struct mallinfo2 before = mallinfo2();
    const long faults = minorFaults();
    util::growThreadHeap(kRoom);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_GE(after.arena - before.arena, kRoom) << "the heap grew";
    EXPECT_GE(after.fordblks - before.fordblks, kRoom) << "and the room is free to allocate from";
    // 6,144 pages would be written if the room were touched.
    EXPECT_LT(minorFaults() - faults, 64);
  }).join();
#endif
}

}  // namespace
