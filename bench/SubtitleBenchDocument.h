#pragma once
// The generated document the subtitle benchmarks read and write: one- and two-line cues, every
// third with markup and a comma.
#include <string>

#include "core/subtitles/SubtitleDocumentModel.h"

namespace bench {

// `openTag` / `closeTag` mark up every third cue: ASS overrides or SRT tags.
inline tavlen::SubtitleDocumentModel subtitleDocument(int cues, const std::string& openTag,
                                                      const std::string& closeTag) {
    tavlen::SubtitleDocumentModel d;
    d.title = "big";
    d.cues.reserve(static_cast<std::size_t>(cues));
    for (int i = 0; i < cues; ++i) {
        tavlen::SubtitleCue c;
        c.start = i * 2.0 + 0.25;
        c.end = i * 2.0 + 1.75;
        c.text = (i % 3 == 0) ? openTag + "Line " + std::to_string(i) + closeTag + "\nsecond line, with a comma"
                              : "Cue number " + std::to_string(i) + " says something short";
        d.cues.push_back(std::move(c));
    }
    d.reindex();
    return d;
}

}  // namespace bench
