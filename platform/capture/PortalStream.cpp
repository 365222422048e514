/*
 * Wraps a raw descriptor in a shared pointer whose deleter closes it, and makes close-on-exec
 * duplicates.
 */
#include "platform/capture/PortalStream.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::capture {

SharedFd SharedFd::adopt(int fd) {
    SharedFd out;
    if (fd < 0) return out;
    out.fd_ = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
    return out;
}

SharedFd SharedFd::duplicate(int fd) {
    if (fd < 0) return {};
    // When fcntl fails it returns -1, which adopt() turns into an empty SharedFd.
    return adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

int SharedFd::duplicateForHandOver() const {
    if (!valid()) return -1;
    return ::fcntl(get(), F_DUPFD_CLOEXEC, 0);
}

}  // namespace platform::capture
