/*
 * Pastes a clipboard payload into a timeline by shifting its items by one common offset and adding
 * copies under new ids. land() works out the offset, then places clips, shapes, texts, looks and
 * cues in turn, all writing to the same state and result. Texts and looks are added one at a time,
 * so the search for a free row or layer sees the copies placed before. pasteTime() is separate: a
 * caller can use it to choose the time that land() takes.
 */
#include "model/rules/TimelinePasteLanding.h"

#include <nlohmann/json.hpp>

#include "model/edits/LookEdits.h"
#include "model/rules/ClipPasteLanding.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineRowsAndLayers.h"
#include "core/coding/TimeLimit.h"
#include "core/subtitles/SubtitleNumberHold.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TimelinePasteLanding {

namespace {
// Through the saved form, so every field the form carries comes along.
template <typename T>
std::optional<T> withNewID(const T& item, const platform::Uuid& id) {
    // A standard exception on the way to or from the saved form becomes an empty result, which the
    // loops below answer by skipping that item and going on with the rest.
    try {
        json::Json j = item.toJson();
        // An item whose saved form lacks an id is refused rather than given one.
        if (!j.is_object() || !j.contains("id")) return std::nullopt;
        j["id"] = id.toString();
        return T::fromJson(j);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename T, typename Key>
bool allSame(const std::vector<T>& items, Key key) {
    // With no items the lambda is not run, so front() is not reached and the answer is true.
    return std::all_of(items.begin(), items.end(), [&](const T& t) { return key(t) == key(items.front()); });
}
}  // namespace

std::optional<EditClip> reidentified(const EditClip& clip, const platform::Uuid& id) { return withNewID(clip, id); }
std::optional<TextOverlay> reidentified(const TextOverlay& text, const platform::Uuid& id) {
    return withNewID(text, id);
}
std::optional<FilterClip> reidentified(const FilterClip& look, const platform::Uuid& id) {
    return withNewID(look, id);
}
std::optional<ShapeAnnotation> reidentified(const ShapeAnnotation& shape, const platform::Uuid& id) {
    return withNewID(shape, id);
}

double pasteTime(const std::optional<double>& pointerTime, double playhead, double span,
                 const std::vector<double>& snapTimes, double pixelsPerSecond) {
    if (!pointerTime) return playhead;
    // Written as a test for greater than 0 so that NaN becomes 0 along with negative times.
    const double t = *pointerTime > 0 ? *pointerTime : 0.0;
    // The reach is 7 points turned into seconds: 0.1 s at 70 points per second. With the pointer
    // at 2 s, a span of 3 s and a snap time of 5.05 s, the end is 0.05 s short, so the block moves
    // to 2.05 s. The comparison is strict, so a distance of exactly 7 points does not snap and the
    // first of two equal candidates wins.
    double best = 7.0 / std::max(pixelsPerSecond, 1.0), shift = 0;
    for (double c : snapTimes)
        for (double candidate : {c - t, c - (t + span)})
            if (std::fabs(candidate) < best) {
                best = std::fabs(candidate);
                shift = candidate;
            }
    // Snapping the end can pull the start below 0; the block then stays at 0 and misses the snap
    // time.
    return std::max(t + shift, 0.0);
}

TimelinePasteResult land(const TimelineClipboardPayload& payload, TimelineState& state, double time,
                         const std::optional<TimelinePasteTarget>& target) {
    TimelinePasteResult result;
    const auto earliest = payload.earliestStart();
    // Without an earliest start the state stays untouched and the result is empty.
    if (!earliest) return result;
    const double at = std::isfinite(time) && time > 0 ? time : 0.0;
    // Items starting at 4 and 6 pasted at 10 get an offset of 6 and land at 10 and 12.
    const double offset = at - *earliest;

    std::optional<TrackSlot> track;
    // A target steers only its own kind of item; a text row target, say, leaves the clips without
    // a wanted track.
    if (target && target->kind == TimelinePasteTarget::Kind::track) track = target->slot;
    ClipPasteLanding::place(payload.clips, offset, track, state, result);

    for (const auto& shape : payload.shapes) {
        auto copy = reidentified(shape, platform::Uuid::random());
        if (!copy) continue;
        // Moved past the most a project's times reach (100 hours), a start is held there, where the project's
        // reader keeps it.
        copy->timelineStart = TimeLimit::clamped(copy->timelineStart + offset);
        // The id is read before the copy is moved from on the next line.
        result.shapes.insert(copy->id);
        state.shapes.push_back(std::move(*copy));
    }
    placeTexts(payload.texts, offset, target, state, result);
    placeFilters(payload.filters, offset, target, state, result);
    placeCues(payload.cues, offset, target, state, result);
    return result;
}

void placeTexts(const std::vector<TextOverlay>& texts, double offset, const std::optional<TimelinePasteTarget>& target,
                TimelineState& state, TimelinePasteResult& result) {
    // Leaving here also skips the normalising at the end, so a paste without texts does not touch
    // the rows.
    if (texts.empty()) return;
    std::optional<int> forced;
    // The target row counts only when the texts come from a single row. Texts from several rows
    // keep asking for their own, so the paste does not aim them all at one.
    if (target && target->kind == TimelinePasteTarget::Kind::textRow &&
        allSame(texts, [](const TextOverlay& t) { return t.row; }))
        forced = target->number;
    std::vector<TextOverlay> ordered = texts;
    // Lower rows and earlier starts go first, because each text placed limits the free rows for
    // the next. The stable sort keeps payload order between equals.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TextOverlay& a, const TextOverlay& b) {
        return a.row < b.row || (a.row == b.row && a.timelineStart < b.timelineStart);
    });
    for (const auto& text : ordered) {
        auto copy = reidentified(text, platform::Uuid::random());
        if (!copy) continue;
        copy->timelineStart = TimeLimit::clamped(offset + text.timelineStart);
        // The row is looked up before the copy joins the state, so the copy cannot be in its own
        // way.
        copy->row = TimelineRowsAndLayers::freeTextRow(state, forced.value_or(text.row), std::nullopt,
                                                      copy->timelineStart, copy->timelineStart + copy->duration);
        result.texts.insert(copy->id);
        state.textOverlays.push_back(std::move(*copy));
    }
    // Left until after the loop, since the texts still waiting refer to rows by the numbers they
    // had before.
    TimelineRowsAndLayers::normalizeTextRows(state);
}

void placeFilters(const std::vector<FilterClip>& looks, double offset,
                  const std::optional<TimelinePasteTarget>& target, TimelineState& state,
                  TimelinePasteResult& result) {
    if (looks.empty()) return;
    std::optional<int> forced;
    if (target && target->kind == TimelinePasteTarget::Kind::filterLayer &&
        allSame(looks, [](const FilterClip& f) { return f.layer; }))
        forced = target->number;
    std::vector<FilterClip> ordered = looks;
    std::stable_sort(ordered.begin(), ordered.end(), [](const FilterClip& a, const FilterClip& b) {
        return a.layer < b.layer || (a.layer == b.layer && a.timelineStart < b.timelineStart);
    });
    for (const auto& look : ordered) {
        auto copy = reidentified(look, platform::Uuid::random());
        if (!copy) continue;
        const double start = TimeLimit::clamped(offset + look.timelineStart), end = start + look.duration;
        copy->timelineStart = start;
        // A target layer wins; otherwise a look asks for its old layer if the timeline has one by
        // that number. With layers 0 and 1 in use the count is 2, so a look from layer 1 asks for
        // 1, while one from layer 5 takes the first free layer. The count is read again for each
        // look, as earlier copies can raise it.
        if (forced)
            copy->layer = LookEdits::freeFilterLayer(state, *forced, start, end);
        else if (look.layer < TimelineRows::filterLayerCount(state))
            copy->layer = LookEdits::freeFilterLayer(state, look.layer, start, end);
        else
            copy->layer = LookEdits::firstFreeFilterLayer(state, start, end);
        result.filters.insert(copy->id);
        state.filters.push_back(std::move(*copy));
    }
    LookEdits::compactFilterLayers(state);
}

void placeCues(const std::vector<TimelineClipboardPayload::Cue>& cues, double offset,
               const std::optional<TimelinePasteTarget>& target, TimelineState& state, TimelinePasteResult& result) {
    if (cues.empty()) return;
    std::optional<SubtitleTrack> forced;
    // A payload mixing original and translation cues ignores the target, and its cues keep their
    // own tracks.
    if (target && target->kind == TimelinePasteTarget::Kind::subtitle &&
        allSame(cues, [](const TimelineClipboardPayload::Cue& c) { return c.isTranslation; }))
        forced = target->subtitle;
    std::vector<TimelineClipboardPayload::Cue> ordered = cues;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.cue.start < b.cue.start; });
    for (const auto& entry : ordered) {
        SubtitleCue cue = entry.cue;
        cue.id = platform::Uuid::random();
        // Start and end move by the same offset, so the cue keeps its length unless a limit below
        // holds one of them.
        cue.start += offset;
        cue.end += offset;
        // Moved past the most a project's times reach (100 hours), a time is held there as the project's
        // reader would hold it, so the track opens again as it was pasted.
        holdSavedNumbers(cue, [](std::string_view, double, double) {});
        // A payload may come from anywhere: a cue that would end before it starts, or start
        // before the timeline does, is left out rather than stored.
        if (!SubtitleTrackEditing::timesAreUsable(cue.start, cue.end)) continue;
        SubtitleTrack track = forced.value_or(entry.isTranslation ? SubtitleTrack::translation : SubtitleTrack::original);
        // A translation needs an original document to belong to.
        if (track == SubtitleTrack::translation && !state.subtitle) track = SubtitleTrack::original;
        // Stays empty when the cue is not inserted, and the cue is then missing from the result.
        std::optional<platform::Uuid> inserted;
        TimelineCues::withSubtitleDocument(state, true, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
            inserted = SubtitleTrackEditing::insertCue(cue, track, original, companion);
            // Hiding is recorded by id in the companion, not in the cue, so it has to be set again
            // for the new id.
            if (inserted && entry.isHidden) companion.hiddenCueIDs.insert(*inserted);
        });
        if (inserted) result.cues.insert(*inserted);
    }
}

}  // namespace tavlen::TimelinePasteLanding
