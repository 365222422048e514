/*
 * Applies one text, shape or look edit directly to the timeline state it is given. Text and shape
 * edits parse their arguments first, then change the overlay the id names, or append a new one
 * when no id came. They return what the caller needs to find the overlay again. A look edit sets
 * the given values, then settles the layers, as new times can make it collide with a neighbour.
 */
#include "Tavlen/ai/overlays/AIOverlayEdits.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIShapeChange.h"
#include "Tavlen/ai/export/AITextChange.h"
#include "model/edits/LookEdits.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "platform/text/Spaces.h"

#include <algorithm>

namespace tavlen::AIOverlayEdits {

namespace {

// Blank by Unicode's white space: an ideographic or no-break space alone shows nothing either.
bool isBlankText(const std::string& text) { return platform::text::trimWhiteSpace(text).empty(); }

// Spans that share more than a millisecond.
bool lookSpansOverlap(const FilterClip& a, const FilterClip& b) {
    // The millisecond keeps looks that just touch from counting as overlapping. With `a` from 0 to
    // 2 s, a `b` starting at 1.9995 is clear of it, while one starting at 1.99 overlaps.
    return b.timelineStart < a.timelineStart + a.duration - 0.001 && a.timelineStart < b.timelineStart + b.duration - 0.001;
}

}  // namespace

Text planTextEdit(const AIToolArguments& arguments, TimelineState& state, double playhead) {
    const AITextChange change = AITextChange::parse(arguments);
    const std::optional<std::string> textID = arguments.string("text_id");
    platform::Uuid id;
    if (textID) {
        id = AIShortIDs(state).resolve(*textID);
        auto it = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                               [&](const TextOverlay& t) { return t.id == id; });
        // A resolved id need not belong to a text, so one that is not found among the texts is
        // refused.
        if (it == state.textOverlays.end())
            throw AIToolError(*textID + " is not a text. Call get_timeline for text ids.");
        change.apply(*it);
        it->normalize();
    } else {
        // A request to remove a number gives a new text nothing to show, so it does not stand in
        // for the words.
        const bool hasNumber = change.number && !change.number->remove;
        if (isBlankText(change.text.value_or(std::string())) && !hasNumber)
            throw AIToolError("text (or number) is required when adding a text.");
        // The editor's new text, then what the call asks for.
        TextOverlay text = TextOverlayEdits::newText(playhead);
        change.apply(text);
        // Every new text gets a row of its own, below the rows in use.
        text.row = TextOverlayEdits::textRowCount(state);
        // Copied before `text` is moved into the state.
        id = text.id;
        state.textOverlays.push_back(std::move(text));
        state.textOverlays.back().normalize();
    }
    return Text{id, change.font, arguments.raw};
}

platform::Uuid planShapeEdit(const AIToolArguments& arguments, TimelineState& state, double playhead) {
    const AIShapeChange change = AIShapeChange::parse(arguments);
    const std::optional<std::string> shapeID = arguments.string("shape_id");
    // Without an id the call adds a shape; `playhead` plays no part when an existing one is
    // changed.
    if (!shapeID) {
        ShapeAnnotation shape = change.makeShape(playhead);
        const platform::Uuid id = shape.id;
        state.shapes.push_back(std::move(shape));
        return id;
    }
    const platform::Uuid id = AIShortIDs(state).resolve(*shapeID);
    auto it = std::find_if(state.shapes.begin(), state.shapes.end(), [&](const ShapeAnnotation& s) { return s.id == id; });
    if (it == state.shapes.end()) throw AIToolError(*shapeID + " is not a shape.");
    change.apply(*it);
    return id;
}

void applyFilterChange(const platform::Uuid& id, const FilterChange& change, TimelineState& state) {
    LookEdits::updateFilter(state, id, [&](FilterClip& f) {
        // Absent values are skipped, so the look keeps what it had.
        if (change.preset) f.preset = *change.preset;
        if (change.start) f.timelineStart = *change.start;
        if (change.duration) f.duration = *change.duration;
        if (change.strength) f.strength = *change.strength;
        if (change.hidden) f.isHidden = *change.hidden;
    });
    auto it = std::find_if(state.filters.begin(), state.filters.end(), [&](const FilterClip& f) { return f.id == id; });
    if (it != state.filters.end()) {
        const FilterClip& edited = *it;
        // Other looks on the same layer are what counts; the look itself is skipped, as it would
        // always overlap its own span. Without a collision its layer is left for the compaction
        // below.
        const bool collides = std::any_of(state.filters.begin(), state.filters.end(), [&](const FilterClip& other) {
            return other.id != id && other.layer == edited.layer && lookSpansOverlap(edited, other);
        });
        if (collides)
            it->layer = LookEdits::firstFreeFilterLayer(state, edited.timelineStart,
                                                        edited.timelineStart + edited.duration, id);
    }
    // Runs even if the look kept its layer or the id was not found.
    LookEdits::compactFilterLayers(state);
}

}  // namespace tavlen::AIOverlayEdits
