/*
 * Appends a recorded movie to the main track and puts its microphone, when there is one, on a
 * fresh audio lane under the same link group. The order of the landing matters: append the movie,
 * pack the track if its magnet is on, read where the movie ended up, then start the microphone
 * there. The link group ties the two clips together, both for the lookups by group and for finding
 * the movie again during the landing. The canvas ratio is passed in, so the landing itself does
 * not choose one.
 */
#include "model/edits/RecordingLandingEdits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tavlen::RecordingLandingEdits {

std::optional<CanvasRatio> nearestCanvasRatio(double width, double height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const double a = width / height;
    const std::array<std::pair<CanvasRatio, double>, 5> presets{{{CanvasRatio::wide16x9, 16.0 / 9.0},
                                                                 {CanvasRatio::tall9x16, 9.0 / 16.0},
                                                                 {CanvasRatio::standard4x3, 4.0 / 3.0},
                                                                 {CanvasRatio::tall3x4, 3.0 / 4.0},
                                                                 {CanvasRatio::square, 1.0}}};
    CanvasRatio best = presets[0].first;
    // The distance is relative to the recording's own shape. A size of 1366 x 768 gives about
    // 1.779, some 0.05 % from 16:9, and matches; 1920 x 1200 gives 1.6, 11 % from 16:9 and 17 %
    // from 4:3, so it gets no preset.
    double bestDistance = std::fabs(presets[0].second - a) / a;
    for (std::size_t i = 1; i < presets.size(); ++i) {
        const double d = std::fabs(presets[i].second - a) / a;
        if (d < bestDistance) {
            best = presets[i].first;
            bestDistance = d;
        }
    }
    if (bestDistance < 0.02) return best;
    return std::nullopt;
}

double mainTrackEnd(const TimelineState& state) {
    // Taking the maximum over the whole list means the clips need not be in time order.
    double end = 0;
    for (const EditClip& c : state.mainClips) end = std::max(end, c.timelineEnd());
    return end;
}

std::vector<platform::Uuid> clipIDsInLinkGroup(const TimelineState& state, const platform::Uuid& group) {
    std::vector<platform::Uuid> out;
    for (const EditClip& c : state.mainClips)
        if (c.linkGroup == group) out.push_back(c.id);
    for (const EditLane& lane : state.audioTracks)
        for (const EditClip& c : lane.clips)
            if (c.linkGroup == group) out.push_back(c.id);
    return out;
}

bool hasVisualMedia(const TimelineState& state) {
    return !state.mainClips.empty() || std::any_of(state.overlayTracks.begin(), state.overlayTracks.end(),
                                                   [](const EditLane& l) { return !l.clips.empty(); });
}

bool isLanded(const TimelineState& state, const platform::Uuid& group) {
    const auto all = state.allClips();
    return std::any_of(all.begin(), all.end(), [&](const EditClip& c) { return c.linkGroup == group; });
}

namespace {

EditClip landedClip(const std::string& url, bool audioOnly, double duration, double start,
                    const platform::Uuid& linkGroup) {
    EditClip c;
    c.sourceURL = url;
    c.isAudioOnly = audioOnly;
    c.sourceStart = 0;
    c.speed = 1;
    // A probe that gave no usable length still lands the clip, with no length.
    c.sourceDuration = std::isfinite(duration) && duration > 0 ? duration : 0;
    c.timelineStart = start;
    c.linkGroup = linkGroup;
    return c;
}

}  // namespace

void landRecording(TimelineState& state, const Recording& recording, const MediaInfo& info,
                   const platform::Uuid& linkGroup, std::optional<double> microphoneDuration,
                   std::optional<CanvasRatio> canvasRatio) {
    EditClip screen = landedClip(recording.mainURL, false, info.duration, mainTrackEnd(state), linkGroup);
    screen.info = info;
    state.mainClips.push_back(std::move(screen));
    // Packing can move the new clip away from the end computed above, so its start is read only
    // after this step.
    if (state.mainMagnet) state.packMainTrack();

    double start = 0;
    // `screen` was moved into the list, so the movie is looked up by its group; searching from the
    // back meets the newest entry first.
    for (auto it = state.mainClips.rbegin(); it != state.mainClips.rend(); ++it)
        if (it->linkGroup == linkGroup) {
            start = it->timelineStart;
            break;
        }
    // Both the file and its length are needed: a microphone that could not be read adds no lane,
    // while the movie still lands.
    if (recording.microphoneURL && microphoneDuration) {
        EditClip mic = landedClip(*recording.microphoneURL, true, *microphoneDuration, start, linkGroup);
        mic.audioAssetDuration = microphoneDuration;
        EditLane lane;
        lane.clips.push_back(std::move(mic));
        state.audioTracks.push_back(std::move(lane));
    }
    if (canvasRatio) state.canvasRatio = *canvasRatio;
}

}  // namespace tavlen::RecordingLandingEdits
