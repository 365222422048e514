/*
 * Loops over write(2), moving past the bytes each call took, until none remain.
 */
#include "platform/system/WriteFully.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

int writeFully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // A signal arrived before any byte was written, so p and size still hold.
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace platform
