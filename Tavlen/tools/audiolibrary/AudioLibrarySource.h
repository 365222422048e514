#pragma once
// Where one kind of the library is loaded from: the manifest below the download host's base
// address, which is a build setting that the settings can override.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

class SettingsStore;

struct AudioLibrarySource {
    AudioLibraryItem::Kind kind = AudioLibraryItem::Kind::music;
    // Empty when the library is not set up (no usable base address).
    std::string manifestURL;

    bool operator==(const AudioLibrarySource&) const = default;

    static constexpr std::string_view musicPath = "/Audio/Music/manifest.json";
    static constexpr std::string_view soundEffectsPath = "/Audio/SoundEffects/manifest.json";

    // The two sources below `baseAddress` (see AudioLibraryHost::normalized; none: not set up).
    static AudioLibrarySource music(const std::optional<std::string>& baseAddress);
    static AudioLibrarySource soundEffects(const std::optional<std::string>& baseAddress);
    static AudioLibrarySource forKind(AudioLibraryItem::Kind kind, const std::optional<std::string>& baseAddress);

    bool isSetUp() const { return !manifestURL.empty(); }
};

namespace AudioLibraryHost {

// The settings key whose text replaces the build's base address.
inline constexpr const char* overrideKey = "audioLibraryBaseURL";
// Longest base address read from the settings.
inline constexpr std::size_t kMaxBytes = 2048;

// The base address compiled in (the CMake setting ORVIK_AUDIO_LIBRARY_BASE_URL); empty when unset.
std::string_view buildSetting();
// `text` as a base address: an absolute "https" address with a host and no query or fragment,
// without its trailing "/"; nothing for anything else.
std::optional<std::string> normalized(std::string_view text);
// The override when the settings hold a non-empty one, else the build setting, normalized;
// nothing when the library is not set up (or the override is no HTTPS address).
std::optional<std::string> baseAddress(const SettingsStore* settings);

}  // namespace AudioLibraryHost
}  // namespace tavlen
