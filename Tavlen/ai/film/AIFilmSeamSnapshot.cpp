/*
 * Builds the JSON snapshot of a cut between two shots, from which a recorded review of that cut
 * can be recognised as current or stale. The seam snapshot joins both output bindings and the
 * neighbour notes with a composition: what is visible in a short window around the cut. The
 * composition gathers clips, texts, shapes, filters and subtitles that overlap the window. Each
 * step has an overload taking a timeline, which builds the derived forms for one call, and one
 * taking ready forms, so that several snapshots can share them. A cut that cannot be described
 * ends in a PellamFilmError.
 */
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"

#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

const char* const seamReviewField = "production.output_review";

// The saved object without the listed keys; a value that is not an object stays as it is.
JSONValue seamWithoutKeys(const JSONValue& value, std::initializer_list<std::string_view> keys) {
    // Callers may thus pass any JSON form without checking its kind, and keys that are not there
    // are ignored.
    const JSONValue::Object* members = value.objectValue();
    if (!members) return value;
    JSONValue::Object kept = *members;
    for (std::string_view key : keys) {
        if (auto found = kept.find(key); found != kept.end()) kept.erase(found);
    }
    return JSONValue(std::move(kept));
}

// The window test every item of a composition passes: it starts before `to` and ends after
// `from`, so an item touching the window only at an edge is not in it.
bool seamOverlaps(double start, double end, double from, double to) { return to > start && from < end; }

// Keeps the items' order, which ends up in the snapshot's arrays. For a window from 4 to 6, an
// item from 2 to 4 is left out and one from 3 to 4.5 is kept whole, not cut to the window.
template <class Item>
std::vector<Item> seamItemsIn(const std::vector<Item>& items, double from, double to) {
    std::vector<Item> in;
    for (const Item& item : items)
        if (seamOverlaps(item.timelineStart, item.timelineStart + item.duration, from, to)) in.push_back(item);
    return in;
}

}  // namespace

JSONValue subtitleComposition(const TimelineState& timeline, double from, double to) {
    return subtitleComposition(TimelineForms(timeline), from, to);
}

JSONValue subtitleComposition(const TimelineForms& forms, double from, double to) {
    const TimelineState& timeline = forms.timeline();
    JSONValue::Array blocks;
    for (const SubtitleScreenBlock& block : forms.subtitleBlocks()) {
        JSONValue::Array layers;
        bool anyCue = false;
        for (const std::vector<SubtitleCue>& layer : block.layers) {
            JSONValue::Array cues;
            for (const SubtitleCue& cue : layer) {
                // The same strict test as for other items: a cue ending exactly at `from` or
                // starting exactly at `to` is left out.
                if (!(cue.start < to && from < cue.end)) continue;
                // The cue's number follows from its place in the document, not from what it shows.
                cues.push_back(seamWithoutKeys(jsonValue(cue), {"index"}));
            }
            anyCue = anyCue || !cues.empty();
            // A layer with no cue in the window is still added as an empty array, so the other
            // layers keep their positions in the block. The block is dropped only if none of its
            // layers has a cue there.
            layers.emplace_back(std::move(cues));
        }
        if (!anyCue) continue;
        blocks.push_back(JSONValue::object({{"layers", JSONValue(std::move(layers))},
                                            {"layout", jsonValue(block.layout)},
                                            {"highlight", jsonValue(block.highlight)}}));
    }
    // Returns before the style is looked at, so a window without subtitles needs no captured style
    // and does not change with it. Note the two result forms: an empty array here, an object with
    // blocks and style below.
    if (blocks.empty()) return JSONValue(JSONValue::Array{});
    if (!timeline.projectSubtitleStyle)
        throw PellamFilmError(
            seamReviewField,
            "Capture the effective subtitle style on the main thread before evaluating a composed seam.");
    // What names the style is not what the picture shows.
    JSONValue style = seamWithoutKeys(jsonValue(*timeline.projectSubtitleStyle), {"id", "name", "isBuiltIn"});
    return JSONValue::object({{"blocks", JSONValue(std::move(blocks))}, {"style", std::move(style)}});
}

JSONValue composition(const TimelineState& timeline, double from, double to) {
    return composition(TimelineForms(timeline), from, to);
}

JSONValue composition(const TimelineForms& forms, double from, double to) {
    // What the renderer draws: main clips in start order, transitions resolved, holds set.
    const TimelineState& rendered = forms.working();

    // Every clip in the timeline's order (main track, overlay lanes, audio lanes), read in place;
    // the window test comes first, as it is the cheap one.
    JSONValue::Array clips;
    const auto consider = [&](const EditClip& clip) {
        // An item is judged by its place on the rendered timeline, as the clips come from the
        // working form. A clip may overlap the window without belonging to either shot of the cut,
        // such as one on an overlay lane.
        if (!seamOverlaps(clip.timelineStart, clip.timelineEnd(), from, to)) return;
        // Only clips that add to the picture belong in the composition, so changes to a sound-only
        // or hidden clip do not alter this list.
        if (clip.isAudioOnly || clip.isHidden || clip.needsStillConversion) return;
        // The track is looked up because a visible clip can sit on a hidden track; a clip with no
        // location is left out as well.
        const auto location = rendered.location(clip.id);
        if (!location || rendered.isHidden(location->track)) return;
        JSONValue source = outputSnapshot(clip.id, forms, true);
        clips.push_back(JSONValue::object({{"source", std::move(source)},
                                           {"render_geometry", clipGeometry(clip, true)},
                                           {"render_hold_head", clip.renderHoldHead},
                                           {"render_hold_tail", clip.renderHoldTail}}));
    };
    for (const EditClip& clip : rendered.mainClips) consider(clip);
    for (const EditLane& lane : rendered.overlayTracks)
        for (const EditClip& clip : lane.clips) consider(clip);
    // Audio lanes are walked too, because the decision rests on each clip's own flag and not on
    // the kind of lane that holds it.
    for (const EditLane& lane : rendered.audioTracks)
        for (const EditClip& clip : lane.clips) consider(clip);

    JSONValue texts = jsonValue(seamItemsIn(forms.visibleTexts(), from, to));
    // Drawn shapes come first and cover shapes after them in one list. The order is part of the
    // JSON, so changing it would change the snapshot of an unchanged picture.
    std::vector<ShapeAnnotation> shapes = seamItemsIn(forms.visibleDrawnShapes(), from, to);
    for (ShapeAnnotation& cover : seamItemsIn(forms.visibleCoverShapes(), from, to))
        shapes.push_back(std::move(cover));
    JSONValue shapeForms = jsonValue(shapes);
    JSONValue filters = jsonValue(seamItemsIn(forms.visibleFilters(), from, to));
    JSONValue subtitles = subtitleComposition(forms, from, to);

    // The window's ends are part of the result, so a cut that moves in time gives a different
    // composition even if the same items are in it.
    return JSONValue::object({{"clips", JSONValue(std::move(clips))},
                              {"texts", std::move(texts)},
                              {"shapes", std::move(shapeForms)},
                              {"filters", std::move(filters)},
                              {"subtitles", std::move(subtitles)},
                              {"from", from},
                              {"to", to}});
}

JSONValue seamComposition(const platform::Uuid& left, const platform::Uuid& right, const TimelineState& timeline) {
    return seamComposition(left, right, TimelineForms(timeline));
}

JSONValue seamComposition(const platform::Uuid& left, const platform::Uuid& right, const TimelineForms& forms) {
    const TimelineState& timeline = forms.timeline();
    const EditClip* leftClip = timeline.clip(left);
    const EditClip* rightClip = timeline.clip(right);
    const auto& mainTrack = timeline.mainClips;
    const auto leftAt =
        std::find_if(mainTrack.begin(), mainTrack.end(), [&](const EditClip& c) { return c.id == left; });
    // The tests run from left to right, and their order matters: std::next may only be taken once
    // leftAt is known not to be the end. A right clip that comes before the left one, or with
    // another clip between them, is refused.
    const bool adjacent = leftClip && rightClip && leftAt != mainTrack.end() &&
                          std::next(leftAt) != mainTrack.end() && std::next(leftAt)->id == right;
    if (!adjacent)
        throw PellamFilmError(seamReviewField, "Output seam review requires adjacent V1 clips in story order.");

    // At most the reach on either side of the cut, never beyond either clip.
    const double from = std::max(leftClip->timelineStart, leftClip->timelineEnd() - seamWindowReach);
    const double to = std::min(rightClip->timelineStart + seamWindowReach, rightClip->timelineEnd());

    JSONValue leftSnapshot = outputSnapshot(left, forms, true);
    JSONValue rightSnapshot = outputSnapshot(right, forms, true);
    JSONValue window = composition(forms, from, to);
    return JSONValue::object(
        {{"left", std::move(leftSnapshot)}, {"right", std::move(rightSnapshot)}, {"composition", std::move(window)}});
}

JSONValue seamSnapshot(const AIFilmProductionGraph::Shot& left, const AIFilmProductionGraph::Shot& right,
                       const TimelineState& timeline) {
    return seamSnapshot(left, right, TimelineForms(timeline));
}

JSONValue seamSnapshot(const AIFilmProductionGraph::Shot& left, const AIFilmProductionGraph::Shot& right,
                       const TimelineForms& forms) {
    // This must come before the composition below, which dereferences both ids.
    if (!left.record.outputClipID || !right.record.outputClipID)
        throw PellamFilmError("production.clip_id", "Both seam outputs must exist.");
    JSONValue leftBinding = outputBinding(left, forms);
    JSONValue rightBinding = outputBinding(right, forms);
    // Only the two notes that face this cut are included: what the left shot says of its next and
    // what the right one says of its previous. A missing note is stored as null, so adding one
    // later changes the snapshot.
    JSONValue leftNext = left.film.next ? left.film.next->jsonValue("next") : JSONValue();
    JSONValue rightPrevious = right.film.previous ? right.film.previous->jsonValue("previous") : JSONValue();
    JSONValue seam = seamComposition(*left.record.outputClipID, *right.record.outputClipID, forms);
    return JSONValue::object({{"left", std::move(leftBinding)},
                              {"right", std::move(rightBinding)},
                              {"left_next", std::move(leftNext)},
                              {"right_previous", std::move(rightPrevious)},
                              {"seam", std::move(seam)}});
}

}  // namespace tavlen::AIFilmProductionEvidence
