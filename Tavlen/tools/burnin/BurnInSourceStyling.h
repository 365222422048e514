#pragma once
// What an ASS or SSA source styles that burning does not keep: burning draws each line's text at
// its times in the one style of the Burn In page, so inline overrides, \pos positions and the
// file's other styles are left out. The tool and the AI's burn_subtitles say so in one line.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <string>

namespace tavlen {

struct BurnInSourceStyling {
    bool overrides = false;  // override blocks ({\b1}, {\c&H…&}) other than positions
    bool positions = false;  // \pos or \move
    bool styles = false;     // lines in more than one of the file's styles

    // Only ASS and SSA documents carry styling of their own; other formats give none.
    static BurnInSourceStyling of(const SubtitleDocumentModel& document);
    bool any() const { return overrides || positions || styles; }

    // The one line, in English for an AI answer; empty when there is nothing to say.
    std::string englishNote() const;
    // The same line in the interface language.
    std::string note() const;

    friend bool operator==(const BurnInSourceStyling&, const BurnInSourceStyling&) = default;
};

}  // namespace tavlen
