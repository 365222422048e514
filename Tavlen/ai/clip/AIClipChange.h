#pragma once
// One requested change of one clip (start, track, source window, speed, sound, visibility,
// framing, keyframe handling, detail settings), its plan, and the pure operation that turns it
// into a new timeline. Planning reads, applying returns a changed copy; neither touches a
// project. Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/clip/AIClipDetails.h"
#include "model/rules/TrackDropTarget.h"
#include "model/timeline/ClipFileReplacement.h"
#include "model/timeline/TimelineState.h"
#include "model/timeline/TimelineRect.h"
#include "Tavlen/media/perception/AIFrameFit.h"
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <optional>
#include <string_view>

namespace tavlen {

enum class AIKeyframePolicy { keepFrames, stretch, clear };
std::string_view rawValue(AIKeyframePolicy policy);
// Exact match of "keep_frames", "stretch" or "clear"; nothing for any other text.
std::optional<AIKeyframePolicy> keyframePolicyFromRaw(std::string_view raw);

struct AIClipChange {
    std::optional<double> start;
    std::optional<TrackDropTarget> target;
    std::optional<double> sourceIn, sourceOut;
    std::optional<double> speed;
    std::optional<double> volumeDB;
    std::optional<bool> muted, hidden;
    std::optional<double> fadeIn, fadeOut;
    std::optional<ClipFileReplacement> replacement;
    std::optional<MediaInfo> probedInfo;
    std::optional<AIFrameFit::Framing> framing;
    std::optional<AIClipDetails> details;
    bool ripple = false;
    bool alone = false;
    std::optional<AIKeyframePolicy> keyframes;

    // Throws the first invalid_parameter refusal among the numbers.
    void validateValues() const;
};

struct AIClipEditPlan {
    platform::Uuid id;
    AIClipChange change;
    PixelSize canvas;
    mcpkit::JSONValue::Object findings;
    std::optional<TimelineRect> requestedRegion;
    mcpkit::JSONValue requestedParameters = mcpkit::JSONValue(mcpkit::JSONValue::Object{});
    std::optional<EditClip> expectedClip;

    // The changed timeline, or a refusal: stale clip, changed frame shape, an overlap worded
    // with the other clip's name, short id, times and track, or the change's own refusals.
    TimelineState apply(const TimelineState& state, bool linking, bool refusingOverlaps, double imageLimit,
                        double canvasWidth, double canvasHeight) const;
};

namespace AIClipEdit {

// The changed clip would overlap `other` on `track`.
struct Conflict : std::exception {
    EditClip other;
    TrackSlot track;
    Conflict(EditClip other, TrackSlot track) : other(std::move(other)), track(track) {}
    const char* what() const noexcept override { return "The changed clip would overlap another clip."; }
};

TimelineState applyChange(const AIClipChange& change, const platform::Uuid& clipID, const TimelineState& state,
                          bool linking, bool refusingOverlaps, double imageLimit);

void applySourceWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut,
                       double imageLimit);
void applyVolume(EditClip& clip, double decibels);
void applyFraming(const AIFrameFit::Framing& framing, EditClip& clip, ProjectFrameRate frameRate);
// Where the clip goes; none for a new lane of its kind.
struct Destination {
    TrackSlot track;
    bool newLane = false;
};
Destination destinationTrack(const std::optional<TrackDropTarget>& target, TrackSlot current, bool audioOnly);
void followLinked(EditClip& linked, const EditClip& before, const EditClip& after);

}  // namespace AIClipEdit

}  // namespace tavlen
