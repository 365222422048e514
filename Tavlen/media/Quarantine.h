#pragma once
// The download-quarantine attribute of the application bundle. Linux has no such attribute
// (no file carries "com.apple.quarantine"), so every question is answered as for a bundle
// without it: nothing is quarantined, nothing is removed, no repair command is needed.
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

inline constexpr const char* kQuarantineAttribute = "com.apple.quarantine";

// Whether `path` itself (not a symbolic link's target) carries the attribute.
bool hasQuarantineAttribute(const std::filesystem::path& path);
bool isBundleQuarantined();
// "xattr -dr com.apple.quarantine "<bundle path>"" when the bundle is quarantined.
std::optional<std::string> quarantineRepairCommandIfNeeded();
bool clearBundleQuarantineIfNeeded();
void removeQuarantine(const std::filesystem::path& folder);
// The repair command for a bundle path.
std::string quarantineRepairCommand(const std::string& bundlePath);

}  // namespace tavlen
