#pragma once
// The picture framing of a clip edit: the crop and placement that fit, fill or manually place a
// clip on the canvas, a fill aimed at the picture's subject or text (optionally following a
// moving subject with position keyframes), and the findings the AI reads back.
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/EditClip.h"
#include "Tavlen/media/perception/AIBlackBars.h"
#include "Tavlen/media/perception/AIFrameFit.h"

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace tavlen::AIClipEdit {

// What the framing writes into a clip edit's plan.
struct FramingPlan {
    AIFrameFit::Framing framing;
    mcpkit::JSONValue::Object findings;  // "black_bars" and "subject" when they were looked at
    std::optional<TimelineRect> requestedRegion;
};

// Crop insets of the request (its crop, else the black-bar window), each kept to 0…0.45.
struct CropWindow {
    double top = 0, bottom = 0, left = 0, right = 0;
    bool empty = false;
    bool nothingRequested = false;
    friend bool operator==(const CropWindow&, const CropWindow&) = default;
};

// What the subject sampling found for a fill.
struct SubjectFraming {
    FocusPoint point;
    mcpkit::JSONValue subject;
    std::optional<AIFrameFit::Framing> follow;
};

// Refuses an audio clip and a clip whose picture size is unknown.
void requirePictureSize(const EditClip& clip);
// The window inside the bars, or none when the reading is missing or every bar is below 0.005.
std::optional<TimelineRect> blackBarWindow(const std::optional<AIBlackBars::Bars>& bars);
CropWindow cropWindow(const AIFrameFit::Request& request, const std::optional<TimelineRect>& blackBars);
// The largest crop of the canvas's shape inside `window` (source fractions) of a picture of the
// given display size: its width and height.
std::pair<double, double> fillCropSize(double pictureWidth, double pictureHeight, double canvasWidth, double canvasHeight,
                                       const TimelineRect& window);

// Samples the clip's frames (unless the crop cannot move) and picks the subject; `done` runs on
// the main thread with nothing when no sampling was needed.
void subjectFraming(const EditClip& clip, bool aimAtText, bool follow, double canvasWidth, double canvasHeight,
                    const TimelineRect& window, double frameStep, std::function<void(std::optional<SubjectFraming>)> done);

using FramingOutcome = std::variant<FramingPlan, AIToolError>;
// Plans the framing of `request` for the working clip (which takes a manual crop in place) on a
// canvas. `clearsKeyframes`: the same edit clears the clip's keyframes. `done` runs on the main
// thread; the working clip must outlive the call.
void planFraming(EditClip& working, const AIFrameFit::Request& request, bool clearsKeyframes, double canvasWidth,
                 double canvasHeight, double frameStep, std::function<void(FramingOutcome)> done);

// The frame step of a clip: its speed over the timeline's frames per second.
double frameStep(const EditClip& clip, int framesPerSecond);

}  // namespace tavlen::AIClipEdit
