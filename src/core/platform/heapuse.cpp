#include "heapuse.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kivo::HeapUse {

namespace {
constexpr int LargeBlockBytes = 256 * 1024;
} // namespace

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting either threshold ends glibc's own adjustment of both.
        mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
        mallopt(M_TRIM_THRESHOLD, 2 * LargeBlockBytes);
    });
#endif
}

void giveBackFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kivo::HeapUse
