#include "Tavlen/ai/film/AIFilmFrameGrid.h"

#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AIFilmProductionEvidence {

namespace {

// Rounds to the span's grid (halves away from zero) and keeps the time on a used frame.
double frameGridSnap(double time, double rate, std::pair<double, double> used) {
    return std::clamp(std::round(time * rate) / rate, used.first, used.second);
}

void frameGridSortUnique(std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
}

// The head of the used frames, as the reviews look at it: the first frame, then a quarter,
// half, one, one and a half and two seconds in.
void frameGridAppendHead(std::vector<double>& out, double rate, std::pair<double, double> used) {
    for (const double offset : {0.0, 0.25, 0.5, 1.0, 1.5, 2.0})
        out.push_back(frameGridSnap(used.first + offset, rate, used));
}

void frameGridAppendTail(std::vector<double>& out, double rate, std::pair<double, double> used) {
    for (const double offset : {2.0, 1.5, 1.0, 0.5, 0.0})
        out.push_back(frameGridSnap(used.second - offset, rate, used));
}

}  // namespace

ClipFrameSpan ClipFrameSpan::of(const EditClip& clip, int frameRate) {
    return {clip.sourceStart, clip.sourceDuration, clip.speed, clip.timelineStart, frameRate};
}

std::optional<std::pair<double, double>> usedFrameBounds(const ClipFrameSpan& span) {
    const bool usable = std::isfinite(span.sourceStart) && span.sourceStart >= 0 &&
                        std::isfinite(span.sourceDuration) && span.sourceDuration > 0 && std::isfinite(span.speed) &&
                        span.speed > 0 && std::isfinite(span.timelineStart) && span.timelineStart >= 0 &&
                        span.frameRate > 0;
    if (!usable) return std::nullopt;
    const double rate = static_cast<double>(span.frameRate);
    // Not clamped to the slowest speed: a slower clip's window is what it claims to be.
    const double end = span.timelineStart + span.sourceDuration / span.speed;
    if (!std::isfinite(end)) return std::nullopt;
    // The start of the last frame that begins strictly before the end.
    double last = (std::ceil(end * rate) - 1) / rate;
    if (end <= last) last -= 1 / rate;
    const double first = std::ceil(span.timelineStart * rate) / rate;
    if (last < end && span.timelineStart <= first && first <= last) return std::pair{first, last};
    return std::nullopt;
}

std::vector<double> outputSampleTimes(const ClipFrameSpan& span) {
    const auto used = usedFrameBounds(span);
    if (!used) return {};
    const double rate = static_cast<double>(span.frameRate);
    std::vector<double> times;
    times.reserve(11);
    frameGridAppendHead(times, rate, *used);
    frameGridAppendTail(times, rate, *used);
    for (double& t : times) t = span.sourceStart + span.speed * (t - span.timelineStart);
    frameGridSortUnique(times);
    return times;
}

std::vector<double> seamSampleTimes(const ClipFrameSpan& left, const ClipFrameSpan& right) {
    const auto leftUsed = usedFrameBounds(left);
    const auto rightUsed = usedFrameBounds(right);
    if (!leftUsed || !rightUsed) return {};
    const double leftRate = static_cast<double>(left.frameRate);
    std::vector<double> times;
    times.reserve(12);
    frameGridAppendTail(times, leftRate, *leftUsed);
    frameGridAppendHead(times, static_cast<double>(right.frameRate), *rightUsed);
    // A gap longer than a frame shows black: its middle is looked at too, as it is.
    const double leftEnd = left.timelineStart + left.sourceDuration / left.speed;
    if (right.timelineStart - leftEnd > 1 / leftRate) times.push_back((right.timelineStart + leftEnd) * 0.5);
    frameGridSortUnique(times);
    return times;
}

}  // namespace tavlen::AIFilmProductionEvidence
