#include "Tavlen/media/subtitles/SubtitleFont.h"

#include "Tavlen/media/subtitles/SubtitleShaper.h"
#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

bool SubtitleFont::isPrivateFace(const SubtitleFontFile::Face& face) {
    return face.file.empty() || face.file.string().find("/PrivateFrameworks/") != std::string::npos ||
           (!face.family.empty() && face.family.front() == '.');
}

const std::vector<std::string>& SubtitleFont::substituteFamilies() {
    static const std::vector<std::string> families{"Noto Sans CJK SC", "WenQuanYi Zen Hei", "Noto Sans CJK TC",
                                                   "Noto Sans CJK JP", "Noto Sans CJK KR"};
    return families;
}

std::optional<std::pair<std::string, std::string>> SubtitleFont::burnSubstitute(std::u16string_view units) {
    if (units.empty()) return std::nullopt;
    char32_t character = units[0];
    if (units.size() == 2 && (units[0] & 0xFC00) == 0xD800 && (units[1] & 0xFC00) == 0xDC00)
        character = 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
    for (const std::string& family : substituteFamilies()) {
        const auto face = SubtitleFontFile::styleFace(family, false, false);
        if (!face || face->family != family || isPrivateFace(*face)) continue;
        const SubtitleShaper::FaceRef ref =
            SubtitleShaper::face(face->postScriptName.empty() ? family : face->postScriptName, false, false);
        if (!SubtitleShaper::hasGlyph(ref, character)) continue;
        return std::make_pair(family, face->postScriptName);
    }
    return std::nullopt;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleFont>::operator()(const tavlen::SubtitleFont& f) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, f.familyName);
    tavlen::hashCombine(h, f.fileURL.string());
    tavlen::hashCombine(h, f.supportsChinese);
    for (const std::string& alias : f.aliases) tavlen::hashCombine(h, alias);
    return h;
}
