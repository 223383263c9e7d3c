// The process's way with freed memory: what a large chart frees on one edit is there for the
// next, not handed back to the system and cleared by it page by page again.
#include "util/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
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
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the C library keeps its own ways";
#endif
#if defined(VELQUOR_OWN_ALLOCATOR)
  GTEST_SKIP() << "the sanitizer's allocator serves malloc";
#endif
  util::keepFreedMemory();
  makeAndFree();
  const long before = minorFaults();
  makeAndFree();
  // 6,144 pages were written: handed back, each would be cleared and mapped again.
  EXPECT_LT(minorFaults() - before, 300);
}

}  // namespace
