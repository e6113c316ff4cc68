#include "HeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapPolicy {

bool returnLargeBlocks(std::size_t threshold)
{
#if defined(__GLIBC__)
    // Setting the threshold also turns off its growth (and that of the trim
    // threshold, which stays at its default of 128 KiB).
    return mallopt(M_MMAP_THRESHOLD, int(threshold)) == 1;
#else
    (void)threshold;
    return false;
#endif
}

}
