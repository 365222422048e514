/*
 * Fills a timeline state with three clips that all run for the whole length, so a frame at any
 * time has to combine three pictures. clipOf makes each clip, and threeLayerTimeline changes two
 * of them and puts each in a lane of its own.
 */
#pragma once
// The media benchmarks' three-layer 1080p30 timeline: the main track and two lanes, one scaled
// and turned 15°, one scaled and fading in, over three sources of `seconds` each.
#include "model/timeline/TimelineState.h"

#include <filesystem>
#include <vector>

namespace bench {

inline tavlen::EditClip clipOf(const std::filesystem::path& file, double seconds) {
    using namespace tavlen;
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceDuration = seconds;
    // The media details are written by hand and nothing is probed, so the files passed in have to
    // be 1080p30 H.264 for them to hold.
    MediaInfo info;
    info.duration = seconds;
    info.displaySize = {1920, 1080};
    info.frameRate = 30;
    info.videoCodec = "h264";
    c.info = info;
    return c;
}

// The state comes in by value and goes back out: frame rate, main clips and overlay lanes are
// replaced, and whatever else the caller set stays.
inline tavlen::TimelineState threeLayerTimeline(tavlen::TimelineState timeline, const std::filesystem::path& main,
                                                const std::filesystem::path& lane1, const std::filesystem::path& lane2,
                                                double seconds) {
    using namespace tavlen;
    timeline.frameRate = ProjectFrameRate::fps30;
    timeline.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(main, seconds)});
    EditClip turned = clipOf(lane1, seconds);
    turned.placement = ClipPlacement{0.35, 0.5, 0.5, 0.5};
    turned.rotationDegrees = 15;
    EditClip fading = clipOf(lane2, seconds);
    fading.placement = ClipPlacement{0.3, 0.3, 0.5, 0.5};
    fading.videoFadeInDuration = 2;
    EditLane one, two;
    one.clips = SharedList<EditClip>(std::vector<EditClip>{turned});
    two.clips = SharedList<EditClip>(std::vector<EditClip>{fading});
    timeline.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{one, two});
    return timeline;
}

}  // namespace bench
