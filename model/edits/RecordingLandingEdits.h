#pragma once
// The state side of landing a screen recording: the movie as a clip at the end of the main
// track, the microphone as a clip on a new audio lane starting with it, one link group
// for both, and the canvas ratio that matches the recording's shape.

#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::RecordingLandingEdits {

// The preset whose shape is within 2 % of width / height (ties to the earlier of
// 16:9, 9:16, 4:3, 3:4, 1:1); never automatic; none for a size that is not positive.
std::optional<CanvasRatio> nearestCanvasRatio(double width, double height);

// The largest clip end of the main track; 0 when it is empty.
double mainTrackEnd(const TimelineState& state);
// Main-track clips of the group, then audio-lane clips of it, each in track order.
std::vector<platform::Uuid> clipIDsInLinkGroup(const TimelineState& state, const platform::Uuid& group);
// The main track or any overlay lane holds a clip.
bool hasVisualMedia(const TimelineState& state);
bool isLanded(const TimelineState& state, const platform::Uuid& group);

struct Recording {
    std::string mainURL;
    std::optional<std::string> microphoneURL;
};

// The landing edit; `microphoneDuration` is given only when the microphone file was read.
void landRecording(TimelineState& state, const Recording& recording, const MediaInfo& info,
                   const platform::Uuid& linkGroup, std::optional<double> microphoneDuration,
                   std::optional<CanvasRatio> canvasRatio);

}  // namespace tavlen::RecordingLandingEdits
