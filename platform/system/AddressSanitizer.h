#pragma once
// What a build with AddressSanitizer must do differently: a few places hand memory back to the
// system behind the sanitizer's back, and a few tests measure the C library's allocator, which
// the sanitizer replaces with its own.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ORVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ORVIK_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

#if defined(ORVIK_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Forgets the sanitizer's marks on memory about to be unmapped. The sanitizer does not see
// munmap: the marks of stack frames that never returned (a child's before it exec'd) would stay
// on the addresses, and the next mapping placed there (a font file, a shared-memory picture)
// would read as someone's stack. Nothing without the sanitizer.
inline void clearSanitizerMarks([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#if defined(ORVIK_ADDRESS_SANITIZER)
    __asan_unpoison_memory_region(at, bytes);
#endif
}

}  // namespace platform
