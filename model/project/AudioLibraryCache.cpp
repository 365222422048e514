/*
 * Turns an audio library key into the path of its cached file.
 */
#include "model/project/AudioLibraryCache.h"

#include "platform/system/Places.h"

#include <string>

namespace tavlen::AudioLibraryCache {

std::filesystem::path cachedFileURL(std::string_view key) {
    std::string name;
    for (char c : key) {
        // Tested byte by byte, so a two-byte UTF-8 letter becomes two underscores.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        name += ok ? c : '_';
    }
    return platform::Places::cacheHome("Tavlen") / "AudioLibrary" / (name + ".m4a");
}

}  // namespace tavlen::AudioLibraryCache
