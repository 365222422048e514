#include "platform/system/FreeMemory.h"

// Any C library header says which library it is: the check below must come after one.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepLargeBlocksOutOfArenas() noexcept {
#if defined(__GLIBC__)
    // Setting the size at all turns the raising off; 128 KiB is glibc's own starting value.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void keepLargeBlocksForReuse() noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void returnFreeMemory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace platform
