#pragma once
// The large project of the AI edit benchmarks: two-second clips dealt in turn to the main track,
// an overlay lane and an audio lane, three to each two-second step; and the short takes such a
// project plays, made with ffmpeg in the benchmark's own folder.
#include "model/timeline/TimelineState.h"
#include "bench/MediaBenchFiles.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// `fill` gives clip `i` its source and whatever else the benchmark wants, once its lane is known.
inline tavlen::TimelineState laneTimeline(int clips, const std::function<void(tavlen::EditClip&, int)>& fill) {
    using namespace tavlen;
    TimelineState timeline;
    EditLane overlay, audio;
    for (int i = 0; i < clips; ++i) {
        EditClip c;
        c.sourceStart = 0.5;
        c.sourceDuration = 2;
        c.timelineStart = 2.0 * (i / 3);
        c.isAudioOnly = i % 3 == 2;
        fill(c, i);
        if (i % 3 == 0) timeline.mainClips.push_back(c);
        else if (i % 3 == 1) overlay.clips.push_back(c);
        else audio.clips.push_back(c);
    }
    timeline.overlayTracks = {overlay};
    timeline.audioTracks = {audio};
    return timeline;
}

// `count` takes of `seconds` each (320x180 test picture and a sine, H.264 and AAC), take-N.mp4 in
// `folder`.
inline std::vector<std::filesystem::path> makeTakes(const std::filesystem::path& folder, int count, int seconds) {
    std::vector<std::filesystem::path> files;
    const std::string duration = "duration=" + std::to_string(seconds);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path file = folder / ("take-" + std::to_string(i) + ".mp4");
        runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:" + duration, "-f", "lavfi",
                    "-i", "sine=" + duration, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest",
                    file.string()});
        files.push_back(file);
    }
    return files;
}

}  // namespace bench
