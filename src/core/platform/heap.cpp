#include "heap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kivo {

void tuneHeap()
{
#ifdef __GLIBC__
    // A fixed threshold also stops glibc from raising it after each large
    // buffer it gave back, which left later feed bodies on the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace kivo
