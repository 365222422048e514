#pragma once
// The keyframes of a clip's picture as the AI writes and reads them: the request of
// set_keyframes, the conversion of its times (timeline seconds or fractions of the clip) to
// source time, writing the keys, and the note a clip edit gives when it moved the source window
// under existing keys. Keys are stored in source time, so they stay on their frames.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/clip/AIClipChange.h"
#include "model/timeline/EditClip.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct KeyframeRequest {
    struct Point {
        double time = 0;
        double a = 0, b = 0;  // x and y for a position; the value otherwise
        friend bool operator==(const Point&, const Point&) = default;
    };
    std::optional<std::vector<Point>> position, scale, rotation, opacity;
    bool relative = false;
    KeyframeEasing easing = KeyframeEasing::easeInOut;

    // Throws AIToolError worded for the AI.
    static KeyframeRequest read(const AIToolArguments& arguments);
    // Writes the given properties into the clip (each given list replaces its tracks); on a
    // refusal the clip is unchanged.
    void apply(EditClip& clip, ProjectFrameRate frameRate, double canvasWidth, double canvasHeight) const;

    friend bool operator==(const KeyframeRequest&, const KeyframeRequest&) = default;
};

// The source time of a time the AI gave for the clip. Throws AIToolError.
double keyframeSourceTime(double time, bool relative, const EditClip& clip);

// What a clip edit did to the clip's keys when it moved its source window; nothing to say otherwise.
std::optional<std::string> keyframePolicyNote(AIKeyframePolicy policy, const EditClip& before, const EditClip& after,
                                              ProjectFrameRate frameRate);

}  // namespace tavlen
