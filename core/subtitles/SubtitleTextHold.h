#pragma once
// A subtitle document brought into a project from outside (a subtitle file) holds each of its
// texts to the bound a project keeps (TextLimit.h), as the project's reader would hold it on
// the next opening: what the import shows is what the file saved by it opens with.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavlen {

struct SubtitleTextHold {
    // The numbers (from 1, in document order) of the cues whose line was held, and the
    // characters the first of them held.
    std::vector<std::int64_t> lines;
    std::size_t firstLineCharacters = 0;
    // Every text held: the lines, and the cues' other texts, the styles' and the header's.
    std::size_t texts = 0;

    bool any() const { return texts > 0; }

    // Holds every text of `document`; what was held.
    static SubtitleTextHold apply(SubtitleDocumentModel& document);
};

}  // namespace tavlen
