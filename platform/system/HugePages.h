#pragma once
// A hint for large buffers that are filled at once (a parsed document, a whole file): backing
// them with huge pages turns thousands of page faults into a few, and page faults dominate
// the cost of reading or writing a big subtitle file. Harmless where the kernel ignores it.
#include <cstddef>

namespace platform {

// Advises the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge
// pages. Call it before the memory is first touched; small ranges are left alone.
void preferHugePages(const void* data, std::size_t bytes) noexcept;

}  // namespace platform
