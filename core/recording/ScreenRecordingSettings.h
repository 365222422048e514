#pragma once
// The pointer, microphone and region-ratio choices of a recording.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

// The ratio a dragged region keeps; `free` keeps none.
enum class RegionAspectRatio { free, wide16x9, tall9x16, standard4x3, tall3x4, square };

std::string_view rawValue(RegionAspectRatio ratio);  // "free", "wide16x9", … (also its id)
std::string_view title(RegionAspectRatio ratio);     // "Free", "16:9", …
// Width over height; none for `free`.
std::optional<double> value(RegionAspectRatio ratio);

struct RegionAspectRatios {
    static constexpr std::array<RegionAspectRatio, 6> allCases{
        RegionAspectRatio::free,        RegionAspectRatio::wide16x9, RegionAspectRatio::tall9x16,
        RegionAspectRatio::standard4x3, RegionAspectRatio::tall3x4,  RegionAspectRatio::square};
    // Only a raw value names a ratio: "16:9" gives none.
    static std::optional<RegionAspectRatio> fromRaw(std::string_view raw);
};

// Whether, and which, microphone goes into the separate microphone file.
class MicrophoneConfiguration {
public:
    static MicrophoneConfiguration device(std::string id) { return MicrophoneConfiguration(std::move(id)); }
    static MicrophoneConfiguration disabled() { return MicrophoneConfiguration(); }

    bool isEnabled() const { return deviceID_.has_value(); }
    // The capture device's unique identifier; none when disabled.
    const std::optional<std::string>& deviceID() const { return deviceID_; }

    friend bool operator==(const MicrophoneConfiguration&, const MicrophoneConfiguration&) = default;

private:
    MicrophoneConfiguration() = default;
    explicit MicrophoneConfiguration(std::string id) : deviceID_(std::move(id)) {}
    std::optional<std::string> deviceID_;
};

struct CursorConfiguration {
    bool showsCursor = true;   // the pointer is drawn into the picture
    bool showsClicks = false;  // clicks are highlighted

    static constexpr CursorConfiguration defaultConfiguration() { return {true, false}; }
    friend bool operator==(const CursorConfiguration&, const CursorConfiguration&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::MicrophoneConfiguration> {
    std::size_t operator()(const tavlen::MicrophoneConfiguration& m) const noexcept;
};
template <>
struct std::hash<tavlen::CursorConfiguration> {
    std::size_t operator()(const tavlen::CursorConfiguration& c) const noexcept;
};
