/*
 * Walks the Unicode scalars of a text and adds up fixed widths, or counts the wide ones, with
 * isFullWidth as the shared test. Two ideographs, a space and a Latin letter come to 3 units but
 * 2.9 ems.
 */
#include "core/subtitles/SubtitleLineMeasure.h"

#include "core/subtitles/SubtitleCharacters.h"
#include "platform/text/Spaces.h"

namespace tavlen::SubtitleLineMeasure {

namespace chars = SubtitleCharacters;

bool isFullWidth(char32_t c) {
    // Both ends of each range are included; 0x4DC0 to 0x4DFF lies between two of them and counts
    // as narrow.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

double units(std::string_view text) {
    double w = 0;
    for (char32_t c : chars::scalars(chars::toUtf16(text)))
        if (c != U'\n') w += isFullWidth(c) ? 1.0 : 0.5;
    return w;
}

double ems(std::string_view text) {
    double w = 0;
    for (char32_t c : chars::scalars(chars::toUtf16(text))) {
        if (c == U'\n') continue;
        w += isFullWidth(c) ? 1.0 : c == U' ' ? 0.3 : 0.6;
    }
    return w;
}

bool isMostlyFullWidth(std::string_view text) {
    long counted = 0, full = 0;
    for (char32_t c : chars::scalars(chars::toUtf16(text))) {
        if (platform::text::isWhiteSpace(c)) continue;
        ++counted;
        if (isFullWidth(c)) ++full;
    }
    // Exactly half is not enough: 2 of 4 gives 4 < 4, false. Text without visible scalars gives
    // false too.
    return counted > 0 && counted < 2 * full;
}

}  // namespace tavlen::SubtitleLineMeasure
