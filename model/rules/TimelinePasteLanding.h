#pragma once
// Landing a clipboard payload in a timeline at a time: every item becomes a new item
// with a new id, the items keep their distances, and each kind lands by its own rules
// (clips on tracks and lanes, texts on free rows, looks on free layers, cues in their
// track, shapes as they are). Undo, magnet, linkage and lane colours are the callers'.

#include "model/rules/TimelineClipboardPayload.h"
#include "core/tracks/SubtitleTrack.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

// The aim of a paste at the row under the pointer.
struct TimelinePasteTarget {
    enum class Kind { track, textRow, filterLayer, subtitle, shapes };
    Kind kind = Kind::shapes;
    TrackSlot slot;                                 // track
    int number = 0;                                 // textRow, filterLayer
    SubtitleTrack subtitle = SubtitleTrack::original;  // subtitle

    static TimelinePasteTarget track(TrackSlot s) { return {Kind::track, s, 0, SubtitleTrack::original}; }
    static TimelinePasteTarget textRow(int r) { return {Kind::textRow, {}, r, SubtitleTrack::original}; }
    static TimelinePasteTarget filterLayer(int l) { return {Kind::filterLayer, {}, l, SubtitleTrack::original}; }
    static TimelinePasteTarget subtitleTrack(SubtitleTrack t) { return {Kind::subtitle, {}, 0, t}; }
    static TimelinePasteTarget shapesRow() { return {}; }

    // From a timeline row (anything with the row fields `isRuler`, `isHidden`, `slot`,
    // `filterLayer`, `textRow`, `subtitleKind` and `isShapes`); none for the ruler, a
    // hidden row or a row of no kind.
    template <typename Row>
    static std::optional<TimelinePasteTarget> fromRow(const Row& row) {
        if (row.isRuler || row.isHidden) return std::nullopt;
        if (row.slot) return track(*row.slot);
        if (row.filterLayer) return filterLayer(*row.filterLayer);
        if (row.textRow) return textRow(*row.textRow);
        if (row.subtitleKind) return subtitleTrack(*row.subtitleKind);
        if (row.isShapes) return shapesRow();
        return std::nullopt;
    }

    friend bool operator==(const TimelinePasteTarget&, const TimelinePasteTarget&) = default;
};

// The new ids of what a landing added, and the pasted clips whose still image has yet
// to become a video clip.
struct TimelinePasteResult {
    struct StillConversion {
        platform::Uuid clip;
        std::string image;
        friend bool operator==(const StillConversion&, const StillConversion&) = default;
    };
    std::set<platform::Uuid> clips, shapes, texts, cues, filters;
    std::vector<StillConversion> stillConversions;

    bool isEmpty() const { return clips.empty() && shapes.empty() && texts.empty() && cues.empty() && filters.empty(); }
    friend bool operator==(const TimelinePasteResult&, const TimelinePasteResult&) = default;
};

namespace TimelinePasteLanding {

TimelinePasteResult land(const TimelineClipboardPayload& payload, TimelineState& state, double time,
                         const std::optional<TimelinePasteTarget>& target);

void placeTexts(const std::vector<TextOverlay>& texts, double offset, const std::optional<TimelinePasteTarget>& target,
                TimelineState& state, TimelinePasteResult& result);
void placeFilters(const std::vector<FilterClip>& looks, double offset,
                  const std::optional<TimelinePasteTarget>& target, TimelineState& state,
                  TimelinePasteResult& result);
void placeCues(const std::vector<TimelineClipboardPayload::Cue>& cues, double offset,
               const std::optional<TimelinePasteTarget>& target, TimelineState& state, TimelinePasteResult& result);

// Where a paste lands: the playhead without a pointer; otherwise the pointer's time,
// snapped within 7 points so that the block's start or end meets a snap time.
double pasteTime(const std::optional<double>& pointerTime, double playhead, double span,
                 const std::vector<double>& snapTimes, double pixelsPerSecond);

// A copy with a new id made through the item's saved form; none when that fails.
std::optional<EditClip> reidentified(const EditClip& clip, const platform::Uuid& id);
std::optional<TextOverlay> reidentified(const TextOverlay& text, const platform::Uuid& id);
std::optional<FilterClip> reidentified(const FilterClip& look, const platform::Uuid& id);
std::optional<ShapeAnnotation> reidentified(const ShapeAnnotation& shape, const platform::Uuid& id);

}  // namespace TimelinePasteLanding
}  // namespace tavlen
