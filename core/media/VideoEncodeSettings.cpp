/*
 * Translates the encode settings between their enum values, the names used in saved JSON, the
 * labels shown to users and the numbers an encode needs. The rawValue functions are the base: both
 * directions of the JSON go through them, so changing one of their strings makes files saved
 * earlier unreadable. Loading is strict in fromJson, which throws at the first bad field, and
 * lenient in fromJsonOrDefault. The size functions apply a resolution limit to a source and never
 * enlarge it.
 */
#include "core/media/VideoEncodeSettings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace tavlen {
namespace {

// Searches by comparing against rawValue, so reading can't drift from writing. The match is exact,
// letter case included, and a value missing from the array can be written but not read back.
template <typename E, std::size_t N>
std::optional<E> findRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all) {
        if (rawValue(e) == raw) return e;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(VideoEncoder v) {
    return v == VideoEncoder::hardware ? "hardware" : "softwareCRF";
}
std::string_view rawValue(EncodePreset v) {
    switch (v) {
        case EncodePreset::veryfast: return "veryfast";
        case EncodePreset::faster: return "faster";
        case EncodePreset::fast: return "fast";
        case EncodePreset::medium: return "medium";
        case EncodePreset::slow: return "slow";
        case EncodePreset::slower: return "slower";
        case EncodePreset::veryslow: return "veryslow";
    }
    // Reached only by a number cast to the enum that is none of its values; the switch has no
    // default, so compilers can warn when a new preset is not handled.
    return "slow";
}
std::string_view rawValue(ResolutionLimit v) {
    switch (v) {
        case ResolutionLimit::original: return "original";
        case ResolutionLimit::uhd2160: return "uhd2160";
        case ResolutionLimit::qhd1440: return "qhd1440";
        case ResolutionLimit::fhd1080: return "fhd1080";
        case ResolutionLimit::hd720: return "hd720";
        case ResolutionLimit::sd480: return "sd480";
    }
    return "original";
}
std::string_view rawValue(FrameRateLimit v) {
    switch (v) {
        case FrameRateLimit::original: return "original";
        case FrameRateLimit::fps60: return "fps60";
        case FrameRateLimit::fps30: return "fps30";
        case FrameRateLimit::fps24: return "fps24";
    }
    return "original";
}
std::string_view rawValue(AudioHandling::Mode v) { return v == AudioHandling::Mode::aac ? "aac" : "copy"; }

std::string displayName(VideoEncoder v) {
    return v == VideoEncoder::hardware ? "Hardware (fastest)" : "H.264 CRF (best size)";
}
std::string displayName(EncodePreset v) { return std::string(rawValue(v)); }
std::string displayName(ResolutionLimit v) {
    if (auto side = maxShortSide(v)) return std::to_string(*side) + "p";
    return "Original";
}
std::string displayName(FrameRateLimit v) {
    // The cast keeps std::to_string from printing "60.000000 fps".
    if (auto fps = value(v)) return std::to_string(static_cast<int>(*fps)) + " fps";
    return "Original";
}
std::string displayName(AudioHandling::Mode v) {
    return v == AudioHandling::Mode::aac ? "Re-encode AAC" : "Copy (original quality)";
}

// These specialisations pair each enum with the array of its values, so the generic JSON reader
// below needs only the type.
template <>
std::optional<VideoEncoder> encodeSettingFromRaw<VideoEncoder>(std::string_view raw) {
    return findRaw(kAllVideoEncoders, raw);
}
template <>
std::optional<EncodePreset> encodeSettingFromRaw<EncodePreset>(std::string_view raw) {
    return findRaw(kAllEncodePresets, raw);
}
template <>
std::optional<ResolutionLimit> encodeSettingFromRaw<ResolutionLimit>(std::string_view raw) {
    return findRaw(kAllResolutionLimits, raw);
}
template <>
std::optional<FrameRateLimit> encodeSettingFromRaw<FrameRateLimit>(std::string_view raw) {
    return findRaw(kAllFrameRateLimits, raw);
}
template <>
std::optional<AudioHandling::Mode> encodeSettingFromRaw<AudioHandling::Mode>(std::string_view raw) {
    return findRaw(AudioHandling::allModes, raw);
}

// The limit applies to the shorter side, so landscape and portrait video are treated alike: 1080
// allows both 1920x1080 and 1080x1920.
std::optional<int> maxShortSide(ResolutionLimit v) {
    switch (v) {
        case ResolutionLimit::original: return std::nullopt;
        case ResolutionLimit::uhd2160: return 2160;
        case ResolutionLimit::qhd1440: return 1440;
        case ResolutionLimit::fhd1080: return 1080;
        case ResolutionLimit::hd720: return 720;
        case ResolutionLimit::sd480: return 480;
    }
    return std::nullopt;
}

std::optional<double> value(FrameRateLimit v) {
    switch (v) {
        case FrameRateLimit::original: return std::nullopt;
        case FrameRateLimit::fps60: return 60.0;
        case FrameRateLimit::fps30: return 30.0;
        case FrameRateLimit::fps24: return 24.0;
    }
    return std::nullopt;
}

// Gives the reduced size, or nullopt when the source should keep its own: no limit, an unknown
// size, or a shorter side already within the cap.
std::optional<PixelSize> cappedSize(ResolutionLimit limit, int width, int height) {
    auto cap = maxShortSide(limit);
    if (!cap || width <= 0 || height <= 0) return std::nullopt;
    int shortSide = std::min(width, height);
    if (*cap >= shortSide) return std::nullopt;
    double longSide = std::max(width, height);
    // Scales the long side in floating point, then rounds half of it and doubles that, so the
    // result is even, as 4:2:0 video needs; the caps are even already. For 4096x2160 capped at
    // 720: 4096 * 720 / 2160 = 1365.33, half is 682.67, rounded 683, so 1366x720. The proportions
    // can shift by about a pixel.
    int L = 2 * static_cast<int>(std::round(longSide * *cap / shortSide / 2.0));
    L = std::max(L, 2);
    if (width < height) return PixelSize{*cap, L};
    return PixelSize{L, *cap};
}

std::vector<ResolutionLimit> downscaleOptions(int width, int height) {
    std::vector<ResolutionLimit> out;
    int shortSide = std::min(width, height);
    for (ResolutionLimit r : kAllResolutionLimits) {
        auto cap = maxShortSide(r);
        // Strictly smaller, matching cappedSize, so each option offered really shrinks the
        // picture: a 1920x1080 source is offered 720 but not 1080. With a size of zero the list
        // stays empty.
        if (cap && *cap < shortSide) out.push_back(r);
    }
    return out;
}

std::string VideoEncodeSettings::crfDescription() const {
    // The first matching band wins, so the bounds must stay in rising order. Each bound belongs to
    // its band: 24 is still the recommended one, 25 is not.
    if (crf <= 18) return "Near-lossless, larger file";
    if (crf <= 21) return "High quality";
    if (crf <= 24) return "Visually lossless (recommended)";
    if (crf <= 26) return "Smaller file, slight quality loss";
    return "Smallest file, visible quality loss";
}

nlohmann::ordered_json VideoEncodeSettings::toJson() const {
    // An ordered object keeps the keys in the order they are set here. fromJson demands every one
    // of them, so a key dropped or renamed here must change there as well.
    nlohmann::ordered_json j;
    j["encoder"] = rawValue(encoder);
    j["crf"] = crf;
    j["preset"] = rawValue(preset);
    j["hardwareQuality"] = hardwareQuality;
    j["resolution"] = rawValue(resolution);
    j["frameRate"] = rawValue(frameRate);
    nlohmann::ordered_json a;
    a["mode"] = rawValue(audio.mode);
    a["kbps"] = audio.kbps;
    j["audio"] = a;
    j["fastStart"] = fastStart;
    j["stripMetadata"] = stripMetadata;
    return j;
}

namespace {

using Json = nlohmann::ordered_json;
using Error = VideoEncodeSettings::DecodingError;

// Returns a reference into j, valid only as long as j lives. The path is a prefix that brings its
// own dot, so "audio." and "kbps" give the message "audio.kbps: missing".
const Json& require(const Json& j, const char* key, const std::string& path) {
    if (!j.is_object()) throw Error(path.empty() ? "expected an object" : path + ": expected an object");
    auto it = j.find(key);
    if (it == j.end()) throw Error(path + key + ": missing");
    return *it;
}

int requireInt(const Json& j, const char* key, const std::string& path = {}) {
    const Json& v = require(j, key, path);
    // A number written with a decimal point, such as 20.0, is a floating-point value to the JSON
    // library and is refused.
    if (!v.is_number_integer()) throw Error(path + key + ": expected an integer");
    auto n = v.get<long long>();
    // The value is read wide and tested before it is narrowed: 5000000000 is reported as out of
    // range, where the cast alone would turn it into another number.
    if (n < INT32_MIN || n > INT32_MAX) throw Error(path + key + ": out of range");
    return static_cast<int>(n);
}

bool requireBool(const Json& j, const char* key) {
    const Json& v = require(j, key, {});
    if (!v.is_boolean()) throw Error(std::string(key) + ": expected a Boolean");
    return v.get<bool>();
}

template <typename E>
E requireEnum(const Json& j, const char* key, const std::string& path = {}) {
    const Json& v = require(j, key, path);
    if (!v.is_string()) throw Error(path + key + ": expected a string");
    // Borrows the string inside the JSON value without a copy, which is why the type check above
    // has to come first.
    auto e = encodeSettingFromRaw<E>(v.get_ref<const std::string&>());
    if (!e) throw Error(path + key + ": unknown value \"" + v.get<std::string>() + "\"");
    return *e;
}

}  // namespace

VideoEncodeSettings VideoEncodeSettings::fromJson(const Json& j) {
    // Filled field by field; an exception on the way discards it, so callers never see half-read
    // settings. Keys that are not asked for are ignored.
    VideoEncodeSettings s;
    s.encoder = requireEnum<VideoEncoder>(j, "encoder");
    s.crf = requireInt(j, "crf");
    s.preset = requireEnum<EncodePreset>(j, "preset");
    s.hardwareQuality = requireInt(j, "hardwareQuality");
    s.resolution = requireEnum<ResolutionLimit>(j, "resolution");
    s.frameRate = requireEnum<FrameRateLimit>(j, "frameRate");
    const Json& a = require(j, "audio", {});
    // Tested here so that the message says "audio"; require would put the prefix with its dot in
    // front.
    if (!a.is_object()) throw Error("audio: expected an object");
    s.audio.mode = requireEnum<AudioHandling::Mode>(a, "mode", "audio.");
    s.audio.kbps = requireInt(a, "kbps", "audio.");
    s.fastStart = requireBool(j, "fastStart");
    s.stripMetadata = requireBool(j, "stripMetadata");
    return s;
}

// One bad field drops the whole saved set in favour of the defaults, with no mixing of the two.
// Only DecodingError is caught; any other exception reaches the caller.
VideoEncodeSettings VideoEncodeSettings::fromJsonOrDefault(const Json& j) {
    try {
        return fromJson(j);
    } catch (const Error&) {
        return defaults();
    }
}

}  // namespace tavlen

std::size_t std::hash<tavlen::VideoEncodeSettings>::operator()(
    const tavlen::VideoEncodeSettings& s) const noexcept {
    std::size_t h = 0;
    // Each step folds in the hash so far, so the same numbers in different fields normally give
    // different results. A new setting left out here would still hash correctly but collide more
    // often.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(s.encoder));
    mix(std::hash<int>()(s.crf));
    mix(static_cast<std::size_t>(s.preset));
    mix(std::hash<int>()(s.hardwareQuality));
    mix(static_cast<std::size_t>(s.resolution));
    mix(static_cast<std::size_t>(s.frameRate));
    mix(static_cast<std::size_t>(s.audio.mode));
    mix(std::hash<int>()(s.audio.kbps));
    mix(s.fastStart);
    mix(s.stripMetadata);
    return h;
}
