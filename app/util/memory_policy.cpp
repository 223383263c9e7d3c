// See memory_policy.h.
#include "util/memory_policy.h"

#include <cstdlib>  // the C library's own headers, which tell which library it is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace util {

void keepFreedMemory() {
#if defined(__GLIBC__)
  // Both are the largest the library would reach by itself after freeing large blocks a few
  // times (its own upper bound of the mapping threshold, twice that for trimming); set from the
  // start, the first large document does not pay for finding them.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace util
