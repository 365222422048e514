/*
 * Applies one requested change to a clip and returns a new timeline, leaving the one passed in
 * untouched. AIClipEditPlan::apply first makes sure that the clip and the frame shape are still
 * those the plan was made for, then hands over to applyChange. That edits a copy of the clip,
 * takes the old one out of its track, puts the copy in place, and lets linked and following clips
 * move along. Whatever is refused on the way is thrown, so a caller gets either a complete result
 * or none.
 */
#include "Tavlen/ai/clip/AIClipChange.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/clip/AIStillWindow.h"
#include "model/edits/AITimelineEdits.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

std::string_view rawValue(AIKeyframePolicy policy) {
    switch (policy) {
        case AIKeyframePolicy::keepFrames: return "keep_frames";
        case AIKeyframePolicy::stretch: return "stretch";
        case AIKeyframePolicy::clear: return "clear";
    }
    return "keep_frames";
}

// Goes through rawValue, so each word is spelled in one place. The match is exact: "stretch" is
// found, "Stretch" gives nothing.
std::optional<AIKeyframePolicy> keyframePolicyFromRaw(std::string_view raw) {
    for (AIKeyframePolicy p : {AIKeyframePolicy::keepFrames, AIKeyframePolicy::stretch, AIKeyframePolicy::clear})
        if (raw == rawValue(p)) return p;
    return std::nullopt;
}

// Only values that are present are checked. NaN and infinity are refused throughout, since they
// would pass through the later arithmetic into the timeline.
void AIClipChange::validateValues() const {
    if (start && !(std::isfinite(*start) && *start >= 0)) throw invalidParameterError("start", 0, std::nullopt, *start);
    if (speed && !(std::isfinite(*speed) && *speed >= 0.1 && *speed <= 8))
        throw invalidParameterError("speed", 0.1, 8, *speed);
    // These have no fixed range here: volume and fades are clamped when applied, and the source
    // times depend on the length of the clip's media.
    const std::pair<const char*, const std::optional<double>*> unbounded[] = {
        {"volume_db", &volumeDB}, {"source_in", &sourceIn}, {"source_out", &sourceOut}, {"fade_in", &fadeIn}, {"fade_out", &fadeOut}};
    for (const auto& [name, value] : unbounded)
        if (*value && !std::isfinite(**value)) throw invalidParameterError(name, std::nullopt, std::nullopt, **value);
}

namespace AIClipEdit {

namespace {

// The probed info goes before the audio asset's length; the clip's own source length serves only
// when neither is known.
double mediaLength(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    if (clip.audioAssetDuration) return *clip.audioAssetDuration;
    return clip.sourceDuration;
}

bool hasPositionOrSizeKeys(const ClipAnimation& a) {
    return !a.centerX.empty() || !a.centerY.empty() || !a.width.empty() || !a.height.empty();
}

// Appends without regard to time, so the caller has to sort the lanes afterwards. An overlay or
// audio index that does not exist leads to a new lane, just as newLane does.
void place(EditClip clip, const Destination& where, bool audioOnly, TimelineState& state) {
    if (!where.newLane) {
        if (where.track.kind == TrackSlot::Kind::main) {
            state.mainClips.push_back(std::move(clip));
            return;
        }
        auto& lanes = where.track.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
        const auto index = static_cast<std::size_t>(where.track.index);
        if (where.track.index >= 0 && index < lanes.size()) {
            lanes.edit(index).clips.push_back(std::move(clip));
            return;
        }
    }
    EditLane lane;
    lane.id = platform::Uuid::random();
    lane.clips.push_back(std::move(clip));
    (audioOnly ? state.audioTracks : state.overlayTracks).push_back(std::move(lane));
}


}  // namespace

void applySourceWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut, double imageLimit) {
    const double in = sourceIn.value_or(clip.sourceStart);
    // A missing side keeps its present position, not the length. For a clip that uses 2 to 8 s, a
    // source_in of 3 alone gives 3 to 8, so the duration drops from 6 to 5.
    const double out = sourceOut.value_or(clip.sourceStart + clip.sourceDuration);
    constexpr double minimum = 0.1, tolerance = 0.05;
    // A still has no media length to keep within; its window is worked out with imageLimit
    // instead.
    if (clip.isStillImage()) {
        const AIStillWindow::Window window = AIStillWindow::sourceWindow(in, out, in, out, imageLimit);
        clip.sourceStart = window.start;
        clip.sourceDuration = window.duration;
        return;
    }
    const double media = mediaLength(clip);
    if (media < minimum) throw invalidParameterError("source_out", minimum, media, out);
    double snappedIn = in, snappedOut = out;
    // Small overshoots are pulled to the edge instead of refused. With 10 s of media, -0.03
    // becomes 0 and 10.03 becomes 10, while 10.2 is left for the check below to refuse.
    if (snappedIn > -tolerance && snappedIn < 0) snappedIn = 0;
    if (snappedOut > media && snappedOut - media < tolerance) snappedOut = media;
    const double latestIn = media - minimum;
    // Absorbs rounding: 0.3 - 0.1 comes out slightly below 0.2, so a source_in of 0.2 on 0.3 s of
    // media would otherwise be refused.
    if (snappedIn > latestIn && snappedIn - latestIn < 1e-9) snappedIn = latestIn;
    // The error carries the value as it was asked for, not the snapped one. With 10 s of media and
    // the end at 10, a source_in of 9.95 is refused and the allowed top is given as 9.9.
    if (snappedIn < 0 || snappedIn > latestIn)
        throw invalidParameterError("source_in", 0, std::min(snappedOut, media) - minimum, in);
    if (snappedOut < snappedIn + minimum - 1e-9 || snappedOut > media)
        throw invalidParameterError("source_out", snappedIn + minimum, media, out);
    clip.sourceStart = snappedIn;
    // The check above lets a window through that is up to 1e-9 short, and this brings it back to
    // the full minimum.
    clip.sourceDuration = std::max(snappedOut - snappedIn, minimum);
}

// With a volume curve, the level asked for is the one at the clip's start and the whole curve
// shifts with it. If the start is at 0 dB and -6 is asked for, a key at -10 goes to -16 and one at
// -58 stops at -60.
void applyVolume(EditClip& clip, double decibels) {
    const double top = EditClip::maximumVolumeDecibels;
    const double g = std::clamp(decibels, -60.0, top);
    if (!clip.volumeCurve.empty()) {
        const double shift = g - VolumeCurveSampling::gainDB(clip.timelineStart, clip);
        for (Keyframe& k : clip.volumeCurve.keys) k.value = std::clamp(k.value + shift, -60.0, top);
        return;
    }
    // The bottom of the scale means silence, not the 0.001 that the formula would give. Otherwise
    // -6 dB becomes about 0.5, and the factor stops at 2.
    clip.volume = g <= -60 ? 0 : std::min(std::pow(10.0, g / 20), 2.0);
}

// Position and size keys would override a fixed placement, so they are either removed, when the
// framing replaces the motion, or the call is refused. Other keyframes stay.
void applyFraming(const AIFrameFit::Framing& framing, EditClip& clip, ProjectFrameRate frameRate) {
    if (clip.isAudioOnly) throw AIToolError("An audio clip has no picture to crop or place.");
    if (clip.animation) {
        if (framing.replacesMotion) {
            ClipAnimation a = *clip.animation;
            a.centerX = {};
            a.centerY = {};
            a.width = {};
            a.height = {};
            if (a.hasKeys())
                clip.animation = a;
            else
                clip.animation = std::nullopt;
        } else if (hasPositionOrSizeKeys(*clip.animation)) {
            throw AIToolError(
                "This clip's position or size is animated with keyframes, so Orvik cannot place it from here. Ask the "
                "user to remove the Position and Scale keyframes in the inspector first.");
        }
    }
    clip.crop = framing.crop;
    clip.placement = framing.placement;
    if (framing.follow.empty()) return;
    // Half a frame on the timeline, expressed in source time: at 25 fps and speed 2 it is 2 * 0.5
    // / 25 = 0.04 s. The floor keeps it above zero for a clip with speed 0.
    const double tolerance = std::max(std::fabs(clip.speed), 0.0001) * 0.5 / frameRate.fps();
    ClipAnimation a = clip.animation ? *clip.animation : ClipAnimation{};
    auto setKey = [&](KeyframeTrack& track, double time, double value) {
        auto near = std::find_if(track.keys.begin(), track.keys.end(),
                                 [&](const Keyframe& k) { return std::fabs(k.time - time) < tolerance; });
        // A key this close takes the new value but keeps its own time and easing, so two keys do
        // not end up within the same frame.
        if (near != track.keys.end()) {
            near->value = value;
        } else {
            track.keys.push_back({time, value, KeyframeEasing::linear});
            track.sortKeys();
        }
    };
    for (const AIFollowSubjectPoint& p : framing.follow) {
        setKey(a.centerX, p.time, p.center.x);
        setKey(a.centerY, p.time, p.center.y);
    }
    clip.animation = a;
}

// No target means staying on the present track. Audio clips are held to audio tracks and clips
// with a picture to video tracks.
Destination destinationTrack(const std::optional<TrackDropTarget>& target, TrackSlot current, bool audioOnly) {
    if (!target) return {current, false};
    const char* audioOnVideo = "An audio clip can only go on an audio track (A1, A2…).";
    const char* videoOnAudio = "A video or image clip can only go on a video track (V1, V2…).";
    using K = TrackDropTarget::Kind;
    switch (target->kind) {
        case K::main:
            if (audioOnly) throw AIToolError(audioOnVideo);
            return {TrackSlot::main(), false};
        case K::overlay:
            if (audioOnly) throw AIToolError(audioOnVideo);
            return {TrackSlot::overlay(static_cast<int>(target->index)), false};
        case K::newOverlayTop:
            if (audioOnly) throw AIToolError(audioOnVideo);
            // The index -1 names no existing lane; newLane is what makes place create one.
            return {TrackSlot::overlay(-1), true};
        case K::audio:
            if (!audioOnly) throw AIToolError(videoOnAudio);
            return {TrackSlot::audio(static_cast<int>(target->index)), false};
        case K::newAudioBottom:
            if (!audioOnly) throw AIToolError(videoOnAudio);
            return {TrackSlot::audio(-1), true};
        case K::insertOverlay:
        case K::insertAudio: break;
    }
    throw AIToolError("Use V1, V2… or A1, A2… as the track.");
}

// Passes on the difference between before and after rather than the values, so an offset between
// the two clips survives. If the edited clip goes from 4 to 6 s, a linked one at 4.5 goes to 6.5.
void followLinked(EditClip& linked, const EditClip& before, const EditClip& after) {
    const double media = mediaLength(linked);
    linked.timelineStart = std::max(0.0, linked.timelineStart + after.timelineStart - before.timelineStart);
    linked.sourceStart = std::clamp(linked.sourceStart + after.sourceStart - before.sourceStart, 0.0, std::max(media, 0.0));
    // The length follows too, but stays within the linked clip's own media. With 10 s of media, a
    // window of 1 to 10 whose partner loses its first 2 s becomes 3 to 10, a duration of 7.
    linked.sourceDuration = std::min(std::max(media - linked.sourceStart, 0.1),
                                     std::max(linked.sourceDuration + after.sourceDuration - before.sourceDuration, 0.1));
    if (after.speed != before.speed) linked.speed = after.speed;
}

// The steps depend on their order: media first, then source window and speed, then keyframes,
// which need the new window, then position, sound and framing, and only then the track.
TimelineState applyChange(const AIClipChange& change, const platform::Uuid& clipID, const TimelineState& state,
                          bool linking, bool refusingOverlaps, double imageLimit) {
    const EditClip* found = state.clip(clipID);
    const std::optional<ClipLocation> location = state.location(clipID);
    if (!found || !location) throw AIToolError("There is no clip with that id. Call get_timeline for current ids.");
    const EditClip old = *found;
    change.validateValues();

    EditClip clip = old;
    if (change.probedInfo) clip.info = *change.probedInfo;
    if (change.replacement) {
        try {
            change.replacement->apply(clip, change.sourceIn.value_or(0), imageLimit);
        } catch (const AIToolFailure& refused) {
            throw AIToolError(refused.message());
        }
    }
    // Tested after the replacement and the probed info are in, so it is the new media that counts.
    // A clip with a picture and no info is refused as well.
    if ((change.volumeDB || change.fadeIn || change.fadeOut) && !clip.isAudioOnly && !(clip.info && clip.info->hasAudio))
        throw AIToolError("This clip has no audio stream; choose an audio/video clip with sound.",
                          JSONValue::object({{"status", "unsupported_parameter"},
                                             {"retryable", false},
                                             {"reason", "no_audio_stream"},
                                             {"suggestion", "Use entrance/exit for picture fades, or select a clip with "
                                                            "audio for volume_db/fade_in/fade_out."}}));
    // Taken after the replacement, so linked clips follow only the changes made from here on and
    // not what swapping the media did to the window.
    const EditClip before = clip;
    if (change.sourceIn || change.sourceOut) applySourceWindow(clip, change.sourceIn, change.sourceOut, imageLimit);
    if (change.speed) clip.speed = *change.speed;
    if (clip.animation && clip.animation->hasKeys()) {
        switch (change.keyframes.value_or(AIKeyframePolicy::keepFrames)) {
            case AIKeyframePolicy::keepFrames: clip.animation = clip.animationTrimmedToSource(state.frameRate); break;
            // Maps the keys from the window before the change onto the new one, so they keep their
            // place relative to its two ends.
            case AIKeyframePolicy::stretch: {
                ClipAnimation a = *clip.animation;
                for (KeyframeTrack* track : a.tracks())
                    *track = track->remapped(before.sourceStart, before.sourceStart + before.sourceDuration,
                                             clip.sourceStart, clip.sourceStart + clip.sourceDuration);
                clip.animation = a;
                break;
            }
            case AIKeyframePolicy::clear: clip.animation = std::nullopt; break;
        }
    }
    if (change.start) clip.timelineStart = *change.start;
    if (change.volumeDB) applyVolume(clip, *change.volumeDB);
    if (change.muted) clip.isMuted = *change.muted;
    if (change.hidden) clip.isHidden = *change.hidden;
    if (change.fadeIn) clip.fadeInDuration = std::max(*change.fadeIn, 0.0);
    if (change.fadeOut) clip.fadeOutDuration = std::max(*change.fadeOut, 0.0);
    // Framing comes after the keyframe policy, so a change that also clears the keyframes can be
    // placed even if the position was animated before.
    if (change.framing) applyFraming(*change.framing, clip, state.frameRate);
    const Destination destination = destinationTrack(change.target, location->track, old.isAudioOnly);

    TimelineState next = state;
    std::vector<EditClip> track = next.clips(location->track);
    track.erase(track.begin() + static_cast<std::ptrdiff_t>(location->clipIndex));
    next.setClips(std::move(track), location->track);
    // A copy is kept because place takes the clip over, and the edited values are still needed for
    // the linked clips and the ripple.
    const EditClip working = clip;
    place(clip, destination, old.isAudioOnly, next);

    if (linking && !change.alone && old.linkGroup)
        for (const EditClip& other : state.allClips())
            if (other.id != clipID && other.linkGroup == old.linkGroup)
                if (EditClip* linked = next.editableClip(other.id)) followLinked(*linked, before, working);

    const bool stayedOnMain = !change.target || change.target->kind == TrackDropTarget::Kind::main;
    if (change.ripple && location->track.kind == TrackSlot::Kind::main && stayedOnMain) {
        // Source length divided by speed is the time on the timeline. A clip at 2 s with 10 s of
        // source at speed 2 ends at 7; at speed 4 it ends at 4.5, so the ripple moves by -2.5. The
        // floor of 0.05 prevents a division by zero.
        const double oldEnd = old.timelineStart + old.sourceDuration / std::max(old.speed, 0.05);
        const double newEnd = working.timelineStart + working.sourceDuration / std::max(working.speed, 0.05);
        // The edited clip already has its new position and must not be shifted a second time; with
        // linking on, its group is left out too.
        std::unordered_set<platform::Uuid> except{clipID};
        if (linking)
            for (const platform::Uuid& id : state.linkedClipIDs(clipID)) except.insert(id);
        AITimelineEdits::ripple(next, oldEnd, newEnd - oldEnd, except, linking);
    }
    if (change.details) change.details->apply(clipID, next, next.frameRate);
    // Only now may empty lanes go. Removing them before the clip was placed would have shifted the
    // lane indexes that location and destination hold.
    next.removeEmptyLanes();
    AITimelineEdits::sortLanes(next);
    if (refusingOverlaps)
        if (std::optional<EditClip> other = AITimelineEdits::overlappingClip(clipID, next))
            throw Conflict(*other, next.location(clipID)->track);
    return next;
}

}  // namespace AIClipEdit

TimelineState AIClipEditPlan::apply(const TimelineState& state, bool linking, bool refusingOverlaps, double imageLimit,
                                    double canvasWidth, double canvasHeight) const {
    // The whole clip is compared, so any difference since the plan was made stops it, not only one
    // in the fields it wants to change.
    if (expectedClip) {
        const EditClip* now = state.clip(id);
        if (!now || !(*now == *expectedClip))
            throw AIToolError("The clip changed while Orvik was loading its metadata. Nothing was applied; get_timeline "
                              "and retry.",
                              JSONValue::object({{"status", "stale_edit"}, {"retryable", true}}));
    }
    // A framing is worked out for one canvas size and would sit wrongly on another. Changes
    // without a framing do not depend on it.
    if (change.framing && (canvas.width != canvasWidth || canvas.height != canvasHeight))
        throw AIToolError("The frame shape changed while Orvik was looking at the clip. Call edit_clip again.");
    try {
        return AIClipEdit::applyChange(change, id, state, linking, refusingOverlaps, imageLimit);
    } catch (const AIClipEdit::Conflict& conflict) {
        // The short id comes from the timeline as the caller knows it, while the times belong to
        // the other clip as it would lie after the edit, including a ripple.
        const AIShortIDs ids(state);
        const EditClip& other = conflict.other;
        const double end = other.timelineStart + other.sourceDuration / std::max(other.speed, 0.05);
        throw AIToolError("That would overlap \"" + other.mediaName() + "\" (" + ids.shortID(other.id) + ", " +
                          twoDecimals(other.timelineStart) + "–" + twoDecimals(end) +
                          " s) on " + aiTrackName(conflict.track) +
                          ". Move or trim that clip first, choose another start or track, or use ripple on V1.");
    }
}

}  // namespace tavlen
