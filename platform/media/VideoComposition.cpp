/*
 * Looks up a time's instruction by binary search, so the list must be sorted by range end.
 */
#include "platform/media/VideoComposition.h"

#include <algorithm>

namespace platform::media {

const VideoCompositionInstruction* VideoComposition::instruction(double t) const {
    if (instructions.empty()) return nullptr;
    const MediaTime at = MediaTime::fromSeconds(t);
    // Ends are exclusive: of ranges 0–2 s and 2–4 s, 2 s picks the second.
    auto it = std::upper_bound(instructions.begin(), instructions.end(), at,
                               [](MediaTime v, const VideoCompositionInstruction& i) { return v < i.range.end(); });
    if (it == instructions.end()) return &instructions.back();
    // The time precedes the first range or falls in a gap.
    if (at < it->range.start) return nullptr;
    return &*it;
}

}  // namespace platform::media
