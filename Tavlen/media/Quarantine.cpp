/*
 * Answers questions about the bundle's quarantine mark, all of them resting on
 * hasQuarantineAttribute(). As that is constantly false, the functions ending in IfNeeded return
 * early, and only quarantineRepairCommand() produces anything.
 */
#include "Tavlen/media/Quarantine.h"

#include "platform/system/Bundle.h"

namespace tavlen {

bool hasQuarantineAttribute(const std::filesystem::path&) { return false; }

bool isBundleQuarantined() {
    std::filesystem::path bundle = platform::Bundle::executableFolder();
    return hasQuarantineAttribute(bundle) || hasQuarantineAttribute(bundle / "ffmpeg");
}

std::optional<std::string> quarantineRepairCommandIfNeeded() {
    if (!isBundleQuarantined()) return std::nullopt;
    return quarantineRepairCommand(platform::Bundle::executableFolder().string());
}

bool clearBundleQuarantineIfNeeded() {
    if (!isBundleQuarantined()) return false;
    removeQuarantine(platform::Bundle::executableFolder());
    return true;
}

void removeQuarantine(const std::filesystem::path&) {}

// The quotes keep a path with spaces as one argument: /opt/My App gives xattr -dr
// com.apple.quarantine "/opt/My App".
std::string quarantineRepairCommand(const std::string& bundlePath) {
    return std::string("xattr -dr ") + kQuarantineAttribute + " \"" + bundlePath + "\"";
}

}  // namespace tavlen
