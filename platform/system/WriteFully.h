#pragma once
// Every byte written to a descriptor, across short writes and interrupted calls.
#include <cstddef>

namespace platform {

// 0 once all `size` bytes are written, else the errno of the write that failed.
int writeFully(int fd, const void* data, std::size_t size);

}  // namespace platform
