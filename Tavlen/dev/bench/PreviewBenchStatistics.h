#pragma once
// The size of the preview's composition: how many video tracks it has, how many layers its
// frames draw and how many megapixels they cover, and how many looks its frames show.
#include "Tavlen/dev/bench/PreviewBenchResult.h"
#include "platform/media/VideoComposition.h"

#include <map>

namespace platform::media {
class Composition;
}

namespace tavlen {

struct TimelineState;

namespace PreviewBench {

struct TrackSize {
    double width = 0, height = 0;
};

// The crop of a layer at `t` (its ramp at the fraction of `t` in the ramp's range); none
// without a crop.
std::optional<platform::media::MediaRect> cropRectangle(const platform::media::LayerInstruction& layer, double t);

// Every frame of the video composition's grid over `duration` seconds: layers above an
// opacity of 0.001 whose track has a size and whose transformed rectangle meets the render
// rectangle, and the looks of `state` shown then. Throws Failure for a zero duration or frame.
VideoStatistics videoStatistics(const platform::media::VideoComposition& video, int videoTracks,
                                const std::map<int, TrackSize>& sizes, double duration, const TimelineState& state);
// The natural size of each video track of a composition: that of the first source it shows.
std::map<int, TrackSize> trackSizes(const platform::media::Composition& composition);

inline constexpr const char* kNoComposition =
    "预览没有合成（播放条目不是 AVComposition 或没有 videoComposition）";
inline constexpr const char* kZeroDuration = "合成的时长或帧长是 0";

}  // namespace PreviewBench

}  // namespace tavlen
