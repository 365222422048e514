/*
 * Maps a still image to the file its converted clip has in the cache and tells whether that clip
 * is there, without converting anything.
 */
#include "Tavlen/editor/project/StillImageClipFactory.h"

#include "platform/system/Places.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace tavlen::StillImageClipFactory {

static std::string hexHash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    // The byte is taken as unsigned, so one above 127 isn't sign-extended across the upper bits;
    // the product wraps at 64 bits.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

fs::path cachePath(const fs::path& image, bool nativeResolution) {
    return platform::Places::cacheHome("Tavlen") / "StillClips" /
           (hexHash(image.string()) + (nativeResolution ? "-native" : "") + ".mp4");
}

std::optional<fs::path> cachedClip(const fs::path& image, bool nativeResolution) {
    fs::path p = cachePath(image, nativeResolution);
    std::error_code ec;
    // An empty file counts as no clip.
    if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0) return p;
    return std::nullopt;
}

}  // namespace tavlen::StillImageClipFactory
