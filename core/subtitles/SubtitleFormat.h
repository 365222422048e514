#pragma once
// The five subtitle file formats; the raw value is both the saved form and the file extension.
#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class SubtitleFormat { text, srt, vtt, ass, ssa };

std::string_view rawValue(SubtitleFormat format);          // "txt", "srt", "vtt", "ass", "ssa"
std::string_view fileExtension(SubtitleFormat format);     // same as rawValue
std::string_view displayName(SubtitleFormat format);       // "Text", "SRT", ...
std::string_view utTypeIdentifier(SubtitleFormat format);  // "public.plain-text", ...

struct SubtitleFormats {
    static constexpr std::array<SubtitleFormat, 5> allCases{
        SubtitleFormat::text, SubtitleFormat::srt, SubtitleFormat::vtt, SubtitleFormat::ass,
        SubtitleFormat::ssa};

    // Case-sensitive: "SRT" and "text" give nothing.
    static std::optional<SubtitleFormat> fromRaw(std::string_view raw);
    // From a path or file name: its last extension, lower-cased, as a raw value.
    static std::optional<SubtitleFormat> detect(std::string_view pathOrName);
};

}  // namespace tavlen
