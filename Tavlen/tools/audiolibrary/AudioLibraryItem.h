#pragma once
// One music track or sound effect of the downloadable library, with its tags and content
// licence, the rules that read them from a manifest's JSON, and the search over items.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct AudioLibraryTag {
    std::string zh;
    std::string en;
    std::string group;

    bool operator==(const AudioLibraryTag&) const = default;

    // Nothing when "zh" or "en" is missing or empty.
    static std::optional<AudioLibraryTag> parse(const nlohmann::json& object);
};

struct AudioLibraryLicense {
    std::string code;
    std::string by;
    std::optional<std::string> src;
    std::string text;

    bool operator==(const AudioLibraryLicense&) const = default;

    // Nothing when `object` is missing, not an object, or its "code" is missing or empty.
    static std::optional<AudioLibraryLicense> parse(const nlohmann::json* object);
};

struct AudioLibraryItem {
    enum class Kind { music, sfx };
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> fromRaw(std::string_view raw);

    std::string id;
    Kind kind = Kind::music;
    std::string title;
    std::string artist;
    std::string album;
    double duration = 0;
    std::int64_t size = 0;
    std::string url;
    std::optional<std::string> cover;
    std::optional<double> loudness;
    bool peakLimited = false;
    bool hasVocals = false;
    std::int64_t intensity = 3;
    std::vector<AudioLibraryTag> tags;
    AudioLibraryLicense license;
    std::optional<std::string> titleZh;
    std::optional<double> hit;
    // The file's SHA-256 in hexadecimal, when the list gives one: the download is checked by it.
    std::optional<std::string> sha256;

    bool operator==(const AudioLibraryItem&) const = default;

    // What the download cache, the rows and a clip's remote key know the item by: a sound
    // effect that shares its id with a music track is still its own sound.
    std::string key() const;

    // Nothing when a required key ("id", "url", "duration", "license") breaks its rule.
    static std::optional<AudioLibraryItem> parse(const nlohmann::json& object, Kind defaultKind);

    // The items, in the given order, in which every word of `query` is found (ignoring case) in
    // the title, the Chinese title, the artist or a tag's Chinese or English text. A query
    // without words returns the list unchanged.
    static std::vector<AudioLibraryItem> search(const std::vector<AudioLibraryItem>& items, std::string_view query);
};

// Longest text a manifest may give a field; a longer one breaks the field's rule, so one
// oversized value never reaches a label, a file name or a request.
inline constexpr std::size_t kAudioLibraryMaxIdBytes = 256;
inline constexpr std::size_t kAudioLibraryMaxTextBytes = 4096;

}  // namespace tavlen

template <>
struct std::hash<tavlen::AudioLibraryTag> {
    std::size_t operator()(const tavlen::AudioLibraryTag& tag) const noexcept;
};
template <>
struct std::hash<tavlen::AudioLibraryLicense> {
    std::size_t operator()(const tavlen::AudioLibraryLicense& license) const noexcept;
};
template <>
struct std::hash<tavlen::AudioLibraryItem> {
    std::size_t operator()(const tavlen::AudioLibraryItem& item) const noexcept;
};
