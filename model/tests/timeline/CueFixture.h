// A subtitle cue with only its times and text set, for tests that build subtitle tracks.
#pragma once

#include "core/subtitles/SubtitleCue.h"

#include <string>
#include <utility>

namespace tavlen {

inline SubtitleCue cueAt(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

}  // namespace tavlen
