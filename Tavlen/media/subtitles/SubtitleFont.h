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
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleFont> {
    std::size_t operator()(const tavlen::SubtitleFont& f) const noexcept;
};
