#pragma once
// A hint for large buffers that are filled at once (a parsed document, a whole file): backing
// them with huge pages turns thousands of page faults into a few, and page faults dominate
// the cost of reading or writing a big subtitle file. Harmless where the kernel ignores it.
#include <cstddef>

namespace platform {

// Advises the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge
// pages. Call it before the memory is first touched; small ranges are left alone.
void preferHugePages(const void* data, std::size_t bytes) noexcept;

// Maps every whole page inside [data, data + bytes) in one call, as if each were written,
// without touching the contents: a buffer about to be filled page by page then takes one
// system call instead of a page fault per page. Small ranges are left alone.
void prefaultForWriting(const void* data, std::size_t bytes) noexcept;

}  // namespace platform
