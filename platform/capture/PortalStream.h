#pragma once
// A screen-cast stream that the desktop portal granted: the PipeWire remote it opened for us (a
// connected unix socket) and the node that carries the pictures, with the stream's size as the
// portal reported it. Copies share the one descriptor, which the last copy closes.
#include <cstdint>
#include <memory>

namespace platform::capture {

// A file descriptor owned by whoever holds it; copies share it and the last one closes it.
class SharedFd {
public:
    SharedFd() = default;
    // Takes `fd` over (a negative one is none).
    static SharedFd adopt(int fd);
    // Takes a duplicate of `fd` (close-on-exec); the caller keeps its own. None when dup fails.
    static SharedFd duplicate(int fd);

    int get() const { return fd_ ? *fd_ : -1; }
    bool valid() const { return get() >= 0; }
    // A fresh duplicate (close-on-exec) for a consumer that takes ownership; -1 when none.
    int duplicateForHandOver() const;

    friend bool operator==(const SharedFd& a, const SharedFd& b) { return a.get() == b.get(); }

private:
    std::shared_ptr<const int> fd_;
};

struct PortalStream {
    SharedFd fd;          // the PipeWire remote
    uint32_t nodeID = 0;  // the stream's node on that remote
    int width = 0;        // the portal's "size" (0 when it gave none)
    int height = 0;
    bool operator==(const PortalStream&) const = default;
};

}  // namespace platform::capture
