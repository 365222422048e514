/*
 * Tells whether a clip is too short to span one frame of its source, comparing both lengths in
 * timeline seconds.
 */
#include "model/rules/SubFrameClipLength.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

double subFrameLength(const EditClip& clip) {
    if (clip.transitionAfter != ClipTransition::none) return 0;
    if (!clip.info || clip.info->videoCodec.empty()) return 0;
    const double rate = clip.info->frameRate;
    if (!(rate > 0) || !std::isfinite(rate)) return 0;
    const double speed = std::max(clip.speed, 0.05);
    const double length = clip.sourceDuration / speed;
    // At 25 fps and speed 2 a frame lasts 0.02 s, so 0.03 s of source, 0.015 s on the timeline, is
    // a sliver.
    const double frame = 1.0 / (rate * speed);
    return length < frame ? length : 0;
}

double subFrameLengthOfClip(std::size_t index, const std::vector<EditClip>& clips) {
    // Adding one to the largest index wraps to 0, which would otherwise pick the first clip as the
    // follower.
    if (index + 1 >= clips.size() || index + 1 == 0) return 0;
    return subFrameLength(clips[index + 1]);
}

}  // namespace tavlen
