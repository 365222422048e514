#pragma once
// The free space a folder's volume has for the user's own files: what a recording may count on
// before it starts and while it runs.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Bytes the volume that holds `folder` has free for an unprivileged writer (the blocks kept
// back for the superuser are not counted). None when it cannot be read: an empty path, one
// past the system's path length or holding a NUL, or one that does not exist or can't be
// reached. A volume larger than the 64-bit range answers its largest value.
std::optional<std::int64_t> availableCapacity(const std::string& folder);

}  // namespace platform
