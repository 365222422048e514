#pragma once
// A run of cue text (UTF-16 range) drawn in another font family.
#include <cstddef>
#include <functional>
#include <string>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen {

struct SubtitleFontOverride {
    SubtitleTextRange range;
    std::string family;  // written verbatim after "\fn"

    friend bool operator==(const SubtitleFontOverride&, const SubtitleFontOverride&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleFontOverride> {
    std::size_t operator()(const tavlen::SubtitleFontOverride& f) const noexcept {
        std::size_t h = 0;
        tavlen::hashCombine(h, f.range.location);
        tavlen::hashCombine(h, f.range.length);
        tavlen::hashCombine(h, f.family);
        return h;
    }
};
