#pragma once
// The user's choice of how a video is re-encoded, with its enumerations and strict saved form.
#include "core/media/PixelSize.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

enum class VideoEncoder { softwareCRF, hardware };
enum class EncodePreset { veryfast, faster, fast, medium, slow, slower, veryslow };
enum class ResolutionLimit { original, uhd2160, qhd1440, fhd1080, hd720, sd480 };
enum class FrameRateLimit { original, fps60, fps30, fps24 };

// Raw values, display names and case lists of the enumerations above.
std::string_view rawValue(VideoEncoder v);
std::string_view rawValue(EncodePreset v);
std::string_view rawValue(ResolutionLimit v);
std::string_view rawValue(FrameRateLimit v);
std::string displayName(VideoEncoder v);
std::string displayName(EncodePreset v);
std::string displayName(ResolutionLimit v);
std::string displayName(FrameRateLimit v);

template <typename E>
std::optional<E> encodeSettingFromRaw(std::string_view raw);

inline constexpr std::array<VideoEncoder, 2> kAllVideoEncoders = {VideoEncoder::softwareCRF,
                                                                  VideoEncoder::hardware};
inline constexpr std::array<EncodePreset, 7> kAllEncodePresets = {
    EncodePreset::veryfast, EncodePreset::faster, EncodePreset::fast,    EncodePreset::medium,
    EncodePreset::slow,     EncodePreset::slower, EncodePreset::veryslow};
inline constexpr std::array<ResolutionLimit, 6> kAllResolutionLimits = {
    ResolutionLimit::original, ResolutionLimit::uhd2160, ResolutionLimit::qhd1440,
    ResolutionLimit::fhd1080,  ResolutionLimit::hd720,   ResolutionLimit::sd480};
inline constexpr std::array<FrameRateLimit, 4> kAllFrameRateLimits = {
    FrameRateLimit::original, FrameRateLimit::fps60, FrameRateLimit::fps30, FrameRateLimit::fps24};

inline bool isHardware(VideoEncoder v) { return v == VideoEncoder::hardware; }
std::optional<int> maxShortSide(ResolutionLimit v);
std::optional<double> value(FrameRateLimit v);

// Output size under the cap; nothing when the source needs no scaling.
std::optional<PixelSize> cappedSize(ResolutionLimit limit, int width, int height);
// The caps that would shrink a source of this size, in case order.
std::vector<ResolutionLimit> downscaleOptions(int width, int height);

struct AudioHandling {
    enum class Mode { copy, aac };

    Mode mode = Mode::copy;
    int kbps = 192;

    bool operator==(const AudioHandling&) const = default;

    static AudioHandling copyOriginal() { return {Mode::copy, 192}; }
    static constexpr std::array<int, 5> availableBitrates = {96, 128, 192, 256, 320};
    static constexpr std::array<Mode, 2> allModes = {Mode::copy, Mode::aac};
};

std::string_view rawValue(AudioHandling::Mode v);
std::string displayName(AudioHandling::Mode v);

struct VideoEncodeSettings {
    // Reading is strict: any missing key, wrong type or unknown value fails the whole record.
    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    VideoEncoder encoder = VideoEncoder::softwareCRF;
    int crf = 23;
    EncodePreset preset = EncodePreset::slow;
    int hardwareQuality = 60;
    ResolutionLimit resolution = ResolutionLimit::original;
    FrameRateLimit frameRate = FrameRateLimit::original;
    AudioHandling audio = AudioHandling::copyOriginal();
    bool fastStart = true;
    bool stripMetadata = false;

    bool operator==(const VideoEncodeSettings&) const = default;

    static VideoEncodeSettings defaults() { return {}; }
    static constexpr int crfRangeMin = 16, crfRangeMax = 30;
    static constexpr int hardwareQualityRangeMin = 30, hardwareQualityRangeMax = 90;

    std::string crfDescription() const;

    nlohmann::ordered_json toJson() const;
    static VideoEncodeSettings fromJson(const nlohmann::ordered_json& j);
    // The stores' reading: a record that does not decode gives the default settings.
    static VideoEncodeSettings fromJsonOrDefault(const nlohmann::ordered_json& j);
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::VideoEncodeSettings> {
    std::size_t operator()(const tavlen::VideoEncodeSettings& s) const noexcept;
};
