#pragma once
// One typeface of the subtitle font catalogue: a visible face read from an installed font file,
// known by its family name, with the other family names its name table holds and whether it
// covers Chinese. Also the burn-in's rules for faces it cannot name in a subtitle file.
#include "Tavlen/media/subtitles/SubtitleFontFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

struct SubtitleFont {
    std::string familyName;
    std::filesystem::path fileURL;
    bool supportsChinese = false;
    std::vector<std::string> aliases;  // other family names of the face, the family name left out

    friend bool operator==(const SubtitleFont&, const SubtitleFont&) = default;

    // A face the burn-in cannot name: no file, or a hidden family (a name beginning with ".").
    static bool isPrivateFace(const SubtitleFontFile::Face& face);
    // The first of the CJK families that stand in for a hidden face ("Noto Sans CJK SC",
    // "WenQuanYi Zen Hei", "Noto Sans CJK TC", "Noto Sans CJK JP", "Noto Sans CJK KR") that is
    // installed under that very name and draws every unit: its family and PostScript name.
    static std::optional<std::pair<std::string, std::string>> burnSubstitute(std::u16string_view units);
    static const std::vector<std::string>& substituteFamilies();
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleFont> {
    std::size_t operator()(const tavlen::SubtitleFont& f) const noexcept;
};
