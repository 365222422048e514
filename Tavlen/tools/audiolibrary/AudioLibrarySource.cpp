/*
 * Joins a base address and a path by kind into a manifest address; the base is the stored override
 * or else the build's own, and both are checked by normalized().
 */
#include "Tavlen/tools/audiolibrary/AudioLibrarySource.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryURL.h"
#include "model/timeline/SettingsStore.h"

#ifndef ORVIK_AUDIO_LIBRARY_BASE_URL
#define ORVIK_AUDIO_LIBRARY_BASE_URL ""
#endif

namespace tavlen {

// Without a base, manifestURL is left as the type sets it.
AudioLibrarySource AudioLibrarySource::forKind(AudioLibraryItem::Kind kind, const std::optional<std::string>& base) {
    AudioLibrarySource source;
    source.kind = kind;
    if (base) source.manifestURL = *base + std::string(kind == AudioLibraryItem::Kind::sfx ? soundEffectsPath : musicPath);
    return source;
}

AudioLibrarySource AudioLibrarySource::music(const std::optional<std::string>& base) {
    return forKind(AudioLibraryItem::Kind::music, base);
}

AudioLibrarySource AudioLibrarySource::soundEffects(const std::optional<std::string>& base) {
    return forKind(AudioLibraryItem::Kind::sfx, base);
}

namespace AudioLibraryHost {

std::string_view buildSetting() { return ORVIK_AUDIO_LIBRARY_BASE_URL; }

std::optional<std::string> normalized(std::string_view text) {
    if (text.size() > kMaxBytes || !AudioLibraryURL::isHTTPS(text)) return std::nullopt;
    // A path is appended to the result later, and after a query or fragment it would no longer be
    // part of the address's path.
    if (text.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (!AudioLibraryURL::isHTTPS(text)) return std::nullopt;  // "https:///" trimmed to nothing
    return std::string(text);
}

std::optional<std::string> baseAddress(const SettingsStore* settings) {
    if (settings) {
        // An empty override counts as unset, but a malformed one gives no address and does not
        // fall back to the build's.
        if (const auto custom = settings->stringValue(overrideKey); custom && !custom->empty()) return normalized(*custom);
    }
    return normalized(buildSetting());
}

}  // namespace AudioLibraryHost
}  // namespace tavlen
