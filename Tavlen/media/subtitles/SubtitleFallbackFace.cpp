/*
 * Picks, from an ordered list of CJK families, the first installed one that can show a whole piece
 * of UTF-16 text. The text is decoded to code points once; each family is then matched through
 * fontconfig, checked to be the family asked for and not a private font, and tested against every
 * code point. Empty or malformed text gives no face, as does a list in which no family passes.
 */
#include "Tavlen/media/subtitles/SubtitleFallbackFace.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace tavlen::SubtitleFallbackFace {
namespace {

std::optional<std::string> text(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return std::nullopt;
    // The string belongs to the pattern, so it is copied and may outlive it. Only the pattern's
    // first value for the object is read.
    return std::string(reinterpret_cast<const char*>(value));
}

// Code points of the units; nothing for a lone or reversed surrogate.
std::optional<std::vector<FcChar32>> codePoints(std::span<const char16_t> units) {
    std::vector<FcChar32> out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // The units D840 DC0B give 0x10000 + (0x40 << 10) + 0x0B = 0x2000B. The low half is
            // then skipped, so a low surrogate met by the loop itself has no partner.
            out.push_back(0x10000 + ((static_cast<FcChar32>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

using PatternPointer = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// The font that matching gives for the family, only when it is that family: matching always
// gives some font, and a family that is not installed comes back as another.
PatternPointer exactMatch(const std::string& family) {
    // The current configuration belongs to fontconfig and is not destroyed here.
    FcConfig* config = FcConfigGetCurrent();
    PatternPointer pattern(
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family.c_str(), FC_SIZE, FcTypeDouble, 12.0, nullptr),
        &FcPatternDestroy);
    if (!pattern || family.empty()) return {nullptr, &FcPatternDestroy};
    // FcFontMatch needs both substitutions applied to the pattern first; without them its result
    // is not reliable.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPointer match(FcFontMatch(config, pattern.get(), &result), &FcPatternDestroy);
    // The comparison is exact and sees only the match's first family name. A match without a name
    // is unequal too and is rejected.
    if (!match || text(match.get(), FC_FAMILY) != family) return {nullptr, &FcPatternDestroy};
    return match;
}

}  // namespace

const std::vector<std::string>& publicCJKFallbackFamilies() {
    // The order is the preference: for characters that several of these families cover, the
    // earliest one is used.
    static const std::vector<std::string> families{"Noto Sans CJK SC", "WenQuanYi Zen Hei", "Noto Sans CJK TC",
                                                   "Noto Sans CJK JP", "Noto Sans CJK KR"};
    return families;
}

bool isPrivateSystemFont(const FontDescription& font) {
    // A font without a known file counts as private, so a match that names no file is passed over.
    if (!font.file || font.file->empty()) return true;
    if (font.file->string().find("/PrivateFrameworks/") != std::string::npos) return true;
    return font.family.starts_with(".");
}

std::optional<Face> publicCJKFallbackFace(std::span<const char16_t> units) {
    return publicCJKFallbackFace(units, publicCJKFallbackFamilies());
}

std::optional<Face> publicCJKFallbackFace(std::span<const char16_t> units, const std::vector<std::string>& families) {
    if (units.empty()) return std::nullopt;
    const auto points = codePoints(units);
    if (!points || points->empty()) return std::nullopt;
    for (const std::string& family : families) {
        const auto match = exactMatch(family);
        if (!match) continue;
        const auto matchedFamily = text(match.get(), FC_FAMILY);
        // The family name can be read without a check, because exactMatch returns only patterns
        // whose name equals the one asked for.
        FontDescription description{std::nullopt, *matchedFamily};
        if (const auto file = text(match.get(), FC_FILE)) description.file = *file;
        if (isPrivateSystemFont(description)) continue;
        // The set stays the pattern's property: it is not freed here and is valid only while
        // `match` lives.
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
        bool all = true;
        // One missing character rules the family out, since the text is not divided between faces.
        for (FcChar32 c : *points) all = all && FcCharSetHasChar(charset, c);
        if (!all) continue;
        return Face{family, text(match.get(), FC_POSTSCRIPT_NAME).value_or(family)};
    }
    return std::nullopt;
}

}  // namespace tavlen::SubtitleFallbackFace
