/*
 * Both functions shrink a byte range inwards to whole pages before calling madvise, so pages
 * shared with neighbouring data are left out. The result is ignored, since the advice changes only
 * speed.
 */
#include "platform/system/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void preferHugePages(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    // Rounding loses less than one huge page at each end, so two pages' worth leaves at least one
    // whole.
    if (!data || bytes < 2 * huge) return;
    // A buffer from 3 to 9 MiB is advised from 4 to 8 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end <= begin) return;
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void prefaultForWriting(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t page = 4096;
    if (!data || bytes < 64 * page) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin) return;
#ifdef MADV_POPULATE_WRITE
    // Older kernels refuse the advice; the pages then fault in as usual.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace platform
