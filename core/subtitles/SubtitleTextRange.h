#pragma once
// A run of subtitle text counted in UTF-16 code units: the unit of lit words and font runs.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

struct SubtitleTextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    // Usable in a text of `utf16Length` units: non-empty, starts at 0 or later, ends inside.
    bool isValid(std::int64_t utf16Length) const {
        return length > 0 && location >= 0 && location <= utf16Length &&
               length <= utf16Length - location;
    }

    friend bool operator==(const SubtitleTextRange&, const SubtitleTextRange&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleTextRange> {
    std::size_t operator()(const tavlen::SubtitleTextRange& r) const noexcept {
        std::size_t h = 0;
        tavlen::hashCombine(h, r.location);
        tavlen::hashCombine(h, r.length);
        return h;
    }
};
