#pragma once
// What the system knows about one media file: length, displayed picture size, frame rate,
// codecs, audio facts, file size and keyframe spacing. Saved inside every clip ("info").
// The probe that fills it lives in MediaProbe.h so that this header stays light.
#include "model/timeline/JsonCoding.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct MediaSize {
    // The largest side a saved size keeps, in pixels: past what any camera or screen gives,
    // and what a frame the export paints can hold.
    static constexpr double mostSavedSide = 16384;

    double width = 0;
    double height = 0;
    bool operator==(const MediaSize&) const = default;

    // [width, height].
    json::Json toJson() const;
    static MediaSize fromJson(const json::Json& j);
};

struct MediaInfo {
    double duration = 0;
    MediaSize displaySize;
    double frameRate = 0;
    std::string videoCodec;
    std::optional<std::string> audioCodec;
    bool hasAudio = false;
    bool audioCanCopyToMP4 = false;
    std::int64_t fileBytes = 0;
    std::optional<double> keyframeInterval;

    bool operator==(const MediaInfo&) const = default;

    // Raw audio codec names (lower case) that may be copied into an MP4 container.
    static constexpr std::array<std::string_view, 4> mp4CopyableAudioCodecs = {"aac", "mp4a", ".mp3",
                                                                                "mp3"};

    // "1920×1080": both sides rounded, joined by the multiplication sign.
    std::string sizeLabel() const;

    // Holds every number to what a project file keeps of it, as the file's reader does (a time
    // within 100 hours, a frame rate up to a thousand a second, a side up to mostSavedSide), so that
    // facts a probe found open again as found.
    void holdToSavedBounds();

    // Every key optional (missing or null takes its default); a wrong JSON type throws
    // tavlen::json::DecodingError.
    json::Json toJson() const;
    static MediaInfo fromJson(const json::Json& j);

    // ffmpeg's input description (standard error of "ffmpeg -i file") into facts; nothing
    // when no stream line gives a picture size.
    static std::optional<MediaInfo> parseFFmpegBanner(std::string_view text, std::int64_t fileBytes);
    // File size from the file system; 0 when it cannot be read.
    static std::int64_t fileBytesAt(const std::filesystem::path& path);
    // A 32-bit media subtype as its four ASCII characters, trimmed; "unknown" when not ASCII.
    static std::string fourCharacterCode(std::uint32_t code);
    static std::string normalizedCodecName(std::string_view name);
    static bool isMP4CopyableAudioCodec(std::string_view rawName);
};

// Put each field's default in place of a number that is not finite.
bool repairNonFinite(MediaSize& value);
bool repairNonFinite(MediaInfo& value);

}  // namespace tavlen

template <>
struct std::hash<tavlen::MediaSize> {
    std::size_t operator()(const tavlen::MediaSize& s) const noexcept;
};

template <>
struct std::hash<tavlen::MediaInfo> {
    std::size_t operator()(const tavlen::MediaInfo& m) const noexcept;
};
