#pragma once
// The identity of one local file as an approval or a receipt records it, so that a later check
// can tell whether the file approved is still the same file: where it lies, which file-system
// object it is, how big it is and when it last changed. Every caller builds it here, so the text
// of the identity never differs between them.
#include "mcp-kit/JSONValue.h"

#include <filesystem>

namespace tavlen {

// {"path", "device", "inode", "bytes", "modified"}: the standardised absolute path; the device,
// inode and size as decimal strings; the modification time as seconds since 1970 with their
// fraction. A symbolic link is described itself, not followed. Throws
// std::filesystem::filesystem_error with the system's error when the item's attributes cannot
// be read (missing, no permission).
mcpkit::JSONValue fileIdentityJSON(const std::filesystem::path& file);

}  // namespace tavlen
