/*
 * Picks a clip to freeze, builds the still that replaces its moving picture, and splices that
 * still into the clip's track. freezeTarget chooses a candidate and lets canFreeze decide;
 * stillClip then copies the look of the clip at the cut. insertFreeze searches for the clip again
 * by id, works on a copy of the track and sets it back as its last act, so an early return leaves
 * the state as it was. Two text helpers format a time label and a file-name stem.
 */
#include "model/edits/FreezeEdits.h"

#include "model/rules/ResolvedTransitions.h"
#include "model/rules/SubFrameClipLength.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavlen::FreezeEdits {

namespace {

// The speed floor keeps the length finite: 4 s of source at speed 0 counts as 80 s. A NaN speed
// passes through max, and containsTimelineTime then rejects the NaN end.
double clipEnd(const EditClip& c) { return c.timelineStart + c.sourceDuration / std::max(c.speed, 0.05); }

}  // namespace

bool containsTimelineTime(const EditClip& clip, double t) {
    const double end = clipEnd(clip);
    if (!std::isfinite(t) || !std::isfinite(clip.timelineStart) || !std::isfinite(end)) return false;
    // The end is excluded so that touching clips do not both match: with clips at 0 to 5 and 5 to
    // 8, t = 5 belongs to the second.
    return clip.timelineStart <= t && t < end;
}

bool isInsideMainTransition(const TimelineState& state, double t) {
    return ResolvedTransitions::isInsideTransition(state, t);
}

bool canFreeze(const TimelineState& state, const EditClip& clip, double t) {
    if (clip.isAudioOnly || clip.stillImageURL || clip.needsStillConversion || clip.isHidden) return false;
    if (!containsTimelineTime(clip, t)) return false;
    const std::optional<ClipLocation> where = state.location(clip.id);
    if (!where || state.isHidden(where->track)) return false;
    return where->track.kind != TrackSlot::Kind::main || !isInsideMainTransition(state, t);
}

std::optional<EditClip> freezeTarget(const TimelineState& state, const EditSelection& selection, double t) {
    std::optional<EditClip> candidate;
    int selectedThere = 0;
    for (const platform::Uuid& id : selection.clipIDs)
        if (const EditClip* c = state.clip(id); c && containsTimelineTime(*c, t)) {
            // Two selected clips under t are ambiguous, so the search stops instead of choosing by
            // order.
            if (++selectedThere > 1) return std::nullopt;
            candidate = *c;
        }
    if (!candidate) {
        auto under = std::find_if(state.mainClips.begin(), state.mainClips.end(),
                                  [&](const EditClip& c) { return containsTimelineTime(c, t); });
        if (under == state.mainClips.end()) return std::nullopt;
        candidate = *under;
    }
    // There is no second try: if the selected clip cannot be frozen, the main-track clip below it
    // is not offered instead.
    if (!canFreeze(state, *candidate, t)) return std::nullopt;
    return candidate;
}

EditClip stillClip(const EditClip& frozen, double cutTime, double length, const StillSource& source,
                   PixelSize renderSize) {
    EditClip still;  // a fresh id; no sound fades, links, markers, curves or scenes
    still.sourceURL = source.videoURL;
    still.sourceStart = 0;
    still.sourceDuration = length;
    // At speed 1 the source duration is also the length on the timeline, so a length of 3 fills 3
    // s.
    still.speed = 1;
    still.timelineStart = cutTime;
    still.isMuted = true;
    still.volume = 1;
    still.transitionAfter = ClipTransition::none;
    still.transitionDuration = 0.5;
    still.videoFadeInDuration = frozen.videoFadeInDuration;
    still.videoFadeOutDuration = frozen.videoFadeOutDuration;
    if (frozen.hasKeyframes()) {
        // The keyed picture as it stands at the cut becomes the still's fixed one.
        still.placement = frozen.placementAt(cutTime, renderSize.width, renderSize.height);
        // Keys are stored in source time, so the cut time is converted before the tracks are read.
        // A track that gives no value falls back to the static field.
        const double s = frozen.sourceTime(cutTime);
        // Dereferencing animation here relies on the hasKeyframes test above.
        still.rotationDegrees = frozen.animation->rotation.value(s).value_or(frozen.rotationDegrees);
        const std::optional<double> opacity = frozen.animation->opacity.value(s);
        still.opacity = opacity ? std::clamp(*opacity, 0.0, 1.0) : frozen.opacity;
    } else {
        still.placement = frozen.placement;
        still.rotationDegrees = frozen.rotationDegrees;
        still.opacity = frozen.opacity;
    }
    still.flippedHorizontally = frozen.flippedHorizontally;
    still.flippedVertically = frozen.flippedVertically;
    still.crop = frozen.crop;
    still.presetAnimation = frozen.presetAnimation;
    still.info = source.info;
    still.stillImageURL = source.imageURL;
    return still;
}

void insertFreeze(TimelineState& state, EditClip still, const platform::Uuid& clipID, double t) {
    const std::optional<ClipLocation> where = state.location(clipID);
    if (!where) return;
    std::vector<EditClip> clips = state.clips(where->track);
    if (where->clipIndex >= clips.size()) return;
    const EditClip clip = clips[where->clipIndex];
    if (!containsTimelineTime(clip, t)) return;
    const double length = still.sourceDuration / std::max(still.speed, 0.05);
    if (!std::isfinite(length) || !(length > 0)) return;

    std::size_t index = where->clipIndex;
    // Stays empty when t is the clip's start: nothing is cut, the still goes in front, and the
    // whole clip moves later with the others.
    std::optional<platform::Uuid> head;
    double sliver = 0;
    if (t > clip.timelineStart) {
        std::optional<std::pair<EditClip, EditClip>> cut = clip.splitTail(t);
        if (!cut) return;
        head = cut->first.id;
        const EditClip& tail = cut->second;
        // A tail shorter than one source frame is not inserted; its length is kept in sliver so
        // the clips behind close up over it.
        const bool dropTail = subFrameLength(tail) > 0;
        if (dropTail) sliver = tail.timelineDuration();
        clips[index] = std::move(cut->first);
        // Now points just past the head. The tail goes in here, and the still later takes the same
        // index, which pushes the tail behind it.
        ++index;
        if (!dropTail) clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(index), std::move(cut->second));
    }
    // For a clip at 0 to 10 cut at 4 with a 2 s still, the tail moves to 6 and a clip at 10 to 12.
    // Cut at 9.98 with the 0.02 s tail dropped, that clip moves to 11.98, where the still ends.
    // The head is skipped by id, because one shorter than 0.5 ms would pass the start test. The
    // still is inserted after this loop and so is not moved itself.
    for (EditClip& c : clips)
        if ((!head || c.id != *head) && c.timelineStart >= t - 0.0005) c.timelineStart += length - sliver;
    still.timelineStart = t;
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(index), std::move(still));
    state.setClips(std::move(clips), where->track);
}

std::string freezeTimeLabel(double seconds) {
    // Written so that NaN fails the comparison and counts as 0, like a negative time.
    const double t = seconds > 0 ? seconds : 0;
    const double whole = std::floor(t);
    const long long w = static_cast<long long>(whole);
    const long long hundredths = std::min(99LL, static_cast<long long>(std::floor((t - whole) * 100)));
    char text[64];
    // Minutes do not roll over into hours: 3725.25 s gives "62m05s25".
    std::snprintf(text, sizeof text, "%02lldm%02llds%02lld", w / 60, w % 60, hundredths);
    return text;
}

std::string stillStem(std::string_view name) {
    std::string s(name);
    // Replacement comes before the empty check, so a name of just "/" yields "-" and not "clip".
    for (char& c : s)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    std::string stem(platform::text::trimWhiteSpace(s));
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(stem);
    // Cutting at a grapheme boundary keeps multi-byte characters and combining marks whole, which
    // a cut at a fixed byte count would not.
    if (bounds.size() > 61) stem.resize(bounds[60]);
    return stem.empty() ? "clip" : stem;
}

}  // namespace tavlen::FreezeEdits
