#pragma once
// Still pictures of a project's composed timeline as a viewer sees the finished video: the
// preview composition's picture (from the source files, never optimized copies), the looks
// active at the time, the blur and mosaic covers, drawn shapes, text overlays with their
// animations and rolling numbers, and the subtitles burned in with a given style.
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/perception/SampledFrame.h"
#include "core/subtitles/BurnInStyle.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform::media {
class Composition;
struct VideoComposition;
}  // namespace platform::media

namespace tavlen {

// The preview composition failed its validity check: every frame would come out black.
class TimelineFrameError : public std::runtime_error {
public:
    TimelineFrameError();
};

namespace TimelineFrames {

// The text of TimelineFrameError, worded for the AI.
std::string invalidCompositionMessage();

// One picture per time that yields one, in the order given (repeats rendered again), each of
// the canvas's pixel size and opaque; `time` is the time as asked. Blocking and heavy: run it
// off the main thread. Throws TimelineFrameError when the composition is invalid, even for an
// empty list of times.
std::vector<SampledFrame> render(const TimelineState& state, const std::vector<double>& times,
                                 const BurnInStyle& style);

using Outcome = std::variant<std::vector<SampledFrame>, TimelineFrameError>;
// From the main thread: renders on the analysis media-read queue and hands the outcome back
// on the main thread. `state` is a copy: later edits of the project do not reach the render.
void renderTimelineFrames(TimelineState state, std::vector<double> times, BurnInStyle style,
                          std::function<void(Outcome)> done);

// One picture of the composing step: the base frame (or black without one) with the looks and
// covers active at `t`, then the shapes, texts and subtitles. Nothing for a canvas under a
// pixel. `base` may be any size: it is drawn to fill the canvas.
std::optional<QImage> compose(const std::optional<QImage>& base, const TimelineState& state, double t,
                              const BurnInStyle& style, double canvasWidth, double canvasHeight);

// The start of the video frame that holds `t`, the time animations are measured at.
double animationTime(double t, int fps);

// Whether the instructions cover the composition's length from 0 without gaps or overlaps
// and every layer names a video track of the composition.
bool isValid(const platform::media::Composition& composition, const platform::media::VideoComposition& video);

}  // namespace TimelineFrames
}  // namespace tavlen
