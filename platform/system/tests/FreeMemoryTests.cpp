#include "platform/system/FreeMemory.h"
#include "platform/system/AddressSanitizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Blocks pass through here so that the compiler cannot leave out a malloc paired with its free.
void* volatile kept = nullptr;

// These cases measure glibc's arenas; AddressSanitizer serves every block from an allocator of
// its own (mallinfo2 reads nothing of it, freed blocks wait in its quarantine, malloc_trim
// cannot reach them).
#define SKIP_UNDER_ADDRESS_SANITIZER()                                                                   \
    if (platform::kAddressSanitizer)                                                                    \
    GTEST_SKIP() << "AddressSanitizer replaces the C library's allocator whose page return this measures"

// Resident pages of this process, in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

}  // namespace

#if defined(__GLIBC__)

// A block of 512 KiB gets pages of its own even after a larger one was freed (by default glibc then
// serves it from an arena, where its pages stay after it is freed).
TEST(FreeMemory, LargeBlocksKeepTheirOwnPagesAfterALargerOneWasFreed) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    platform::keepLargeBlocksOutOfArenas();
    kept = std::malloc(4 << 20);
    ASSERT_NE(kept, nullptr);
    std::free(kept);
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    kept = std::malloc(512 << 10);
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + (512 << 10));
    std::free(kept);
}

// Freed blocks below one still in use stay resident until they are handed back.
TEST(FreeMemory, FreePagesBelowABlockInUseGoBack) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    constexpr std::size_t count = 800, size = 100 << 10;  // 80 MB, each block under the mapping size
    std::vector<char*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(size)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, size);
    }
    char* last = blocks.back();  // keeps the arena from shrinking from its end
    blocks.pop_back();
    for (char* b : blocks) std::free(b);
    const std::size_t held = residentBytes();
    platform::returnFreeMemory();
    const std::size_t after = residentBytes();
    EXPECT_LT(after + 60 * (std::size_t{1} << 20), held) << "resident " << held << " before, " << after << " after";
    std::free(last);
}

#endif
