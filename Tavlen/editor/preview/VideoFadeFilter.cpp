/*
 * Builds the fade text by appending one part for each fade longer than zero, so without fades the
 * result is empty.
 */
#include "Tavlen/editor/preview/VideoFadeFilter.h"

#include "Tavlen/media/overlays/ExportGraphNumber.h"

#include <algorithm>

namespace tavlen::VideoFadeFilter {

std::string number(double seconds) { return VideoEditExportGraph::number(seconds); }

std::string text(double fadeIn, double fadeOut, double duration) {
    std::string out;
    if (fadeIn > 0) out += ",fade=t=in:st=0:d=" + number(fadeIn) + ":alpha=1";
    // The start is clamped at 0: duration 2 with fadeOut 3 gives max(-1, 0) = 0, not a negative
    // time.
    if (fadeOut > 0)
        out += ",fade=t=out:st=" + number(std::max(duration - fadeOut, 0.0)) + ":d=" + number(fadeOut) + ":alpha=1";
    return out;
}

}  // namespace tavlen::VideoFadeFilter
