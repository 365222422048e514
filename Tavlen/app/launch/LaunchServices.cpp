#include "Tavlen/app/launch/LaunchServices.h"

#include "platform/system/Bundle.h"

#include <cstdlib>

namespace tavlen::SmokeHooks {

std::optional<std::filesystem::path> smokeCacheDirectory(const std::string& bundleIdentifier,
                                                         const std::function<const char*(const char*)>& env) {
    static constexpr std::string_view suffix = ".pellamsmoke";
    if (!bundleIdentifier.ends_with(suffix)) return std::nullopt;
    const char* folder = env("TAVLEN_SMOKE_CACHE_DIR");
    if (!folder || !*folder) return std::nullopt;
    // A relative folder is one of the current folder; the cache lookup ignores a relative
    // XDG_CACHE_HOME and would stay in the default place.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return ec ? std::filesystem::path(folder) : absolute;
}

void applySmokeCacheDirectory() {
    const auto folder = smokeCacheDirectory(platform::Bundle::kIdentifier, [](const char* n) { return std::getenv(n); });
    if (folder) ::setenv("XDG_CACHE_HOME", folder->c_str(), 1);
}

}  // namespace tavlen::SmokeHooks
