/*
 * Maps each subtitle format to its fixed strings and finds the format again from a saved value or
 * a file name. The way back rests on the same table: detect cuts out and lower-cases the
 * extension, then fromRaw compares it with rawValue of each listed case. A changed raw value
 * therefore changes saving and detection together.
 */
#include "core/subtitles/SubtitleFormat.h"

#include <string>

namespace tavlen {

std::string_view rawValue(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::text: return "txt";
        case SubtitleFormat::srt: return "srt";
        case SubtitleFormat::vtt: return "vtt";
        case SubtitleFormat::ass: return "ass";
        case SubtitleFormat::ssa: return "ssa";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, which then counts
    // as SRT.
    return "srt";
}

std::string_view fileExtension(SubtitleFormat format) { return rawValue(format); }

std::string_view displayName(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::text: return "Text";
        case SubtitleFormat::srt: return "SRT";
        case SubtitleFormat::vtt: return "VTT";
        case SubtitleFormat::ass: return "ASS";
        case SubtitleFormat::ssa: return "SSA";
    }
    return "SRT";
}

std::string_view utTypeIdentifier(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::text: return "public.plain-text";
        case SubtitleFormat::srt: return "com.tavlen.srt";
        case SubtitleFormat::vtt: return "org.w3.webvtt";
        case SubtitleFormat::ass: return "com.tavlen.ass";
        case SubtitleFormat::ssa: return "com.tavlen.ssa";
    }
    return "com.tavlen.srt";
}

std::optional<SubtitleFormat> SubtitleFormats::fromRaw(std::string_view raw) {
    for (auto f : allCases)
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

std::optional<SubtitleFormat> SubtitleFormats::detect(std::string_view pathOrName) {
    auto slash = pathOrName.find_last_of('/');
    // The folders go first, so the dot in "v1.2/movie" is not taken for an extension;
    // "a/Film.EN.SRT" gives "srt".
    std::string_view name = slash == std::string_view::npos ? pathOrName : pathOrName.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // Extensions are ASCII; anything else cannot match a raw value anyway.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return fromRaw(ext);
}

}  // namespace tavlen
