/*
 * Derives costly views of one timeline on first use and hands the same result to later callers.
 * The views fill optional slots in Derived, while output snapshots and shot bindings are built by
 * a function the caller passes in and are stored together with any failure. The timeline and the
 * shot list are held by reference and must stay unchanged while the object lives, because nothing
 * here is ever recomputed. The slots have no lock, so one object must not be used from two threads
 * at once.
 */
#include "Tavlen/ai/film/AIFilmTimelineForms.h"

#include "Tavlen/ai/film/AIFilmGraphShot.h"

#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "core/media/PixelSize.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineState.h"

#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

// The value is made before the slot is filled, so when make throws the slot stays empty and the
// next call tries again. A filled slot is never reset, which keeps the returned reference valid as
// long as the forms live.
template <class Value, class Make>
const Value& timelineFormsOnce(std::optional<Value>& slot, Make&& make) {
    if (!slot) slot.emplace(make());
    return *slot;
}

}  // namespace

// Kept behind a pointer so that the header can do with forward declarations. It also lets the
// const methods fill the slots, since constness does not reach through the unique_ptr.
struct TimelineForms::Derived {
    // A built output snapshot or the failure building it threw.
    struct Snapshot {
        std::optional<JSONValue> value;
        std::exception_ptr failure;
    };
    std::optional<TimelineState> working;
    std::optional<PixelSize> canvas;
    std::optional<platform::audio::AudioEngineConfig> mix;
    std::optional<std::vector<SubtitleScreenBlock>> subtitleBlocks;
    std::optional<std::vector<TextOverlay>> texts;
    std::optional<std::vector<ShapeAnnotation>> drawnShapes;
    std::optional<std::vector<ShapeAnnotation>> coverShapes;
    std::optional<std::vector<FilterClip>> filters;
    // A map keeps its entries in place when others are added, so the entry held by once stays
    // valid even if its build asks for another snapshot.
    std::map<std::pair<platform::Uuid, bool>, Snapshot> snapshots;
    // By place in the forms' list of shots; unbuilt while neither member is set.
    std::vector<Snapshot> bindings;

    // Unlike timelineFormsOnce, this remembers a failure as well: build runs once, and later calls
    // rethrow the stored exception instead of trying again.
    static JSONValue once(Snapshot& entry, const std::function<JSONValue()>& build) {
        if (!entry.value && !entry.failure) {
            try {
                entry.value = build();
            } catch (...) {
                entry.failure = std::current_exception();
            }
        }
        if (entry.failure) std::rethrow_exception(entry.failure);
        return *entry.value;
    }
};

TimelineForms::TimelineForms(const TimelineState& timeline)
    : timeline_(timeline), derived_(std::make_unique<Derived>()) {}

TimelineForms::TimelineForms(const TimelineState& timeline, const std::vector<AIFilmProductionGraph::Shot>& shots)
    : timeline_(timeline), shots_(&shots), derived_(std::make_unique<Derived>()) {
    // One slot per shot, sized up front, so that an index in the list is also the index of its
    // binding.
    derived_->bindings.resize(shots.size());
}

TimelineForms::~TimelineForms() = default;

const TimelineState& TimelineForms::working() const {
    return timelineFormsOnce(derived_->working,
                             [&] { return VideoEditCompositionBuilder::workingTimeline(timeline_); });
}

PixelSize TimelineForms::workingCanvas() const {
    // Taken from the working copy and not from the original timeline, so the first call may derive
    // the working copy too.
    return timelineFormsOnce(derived_->canvas, [&] { return working().canvasSize(); });
}

const platform::audio::AudioEngineConfig& TimelineForms::unmeasuredMix() const {
    return timelineFormsOnce(derived_->mix, [&] { return AudioEngineConfigBuild::build(timeline_, false); });
}

const std::vector<SubtitleScreenBlock>& TimelineForms::subtitleBlocks() const {
    return timelineFormsOnce(derived_->subtitleBlocks, [&] { return timeline_.subtitleScreenBlocks(); });
}

const std::vector<TextOverlay>& TimelineForms::visibleTexts() const {
    return timelineFormsOnce(derived_->texts, [&] { return VisibleItems::visibleTextOverlays(timeline_); });
}

const std::vector<ShapeAnnotation>& TimelineForms::visibleDrawnShapes() const {
    return timelineFormsOnce(derived_->drawnShapes, [&] { return VisibleItems::visibleDrawnShapes(timeline_); });
}

const std::vector<ShapeAnnotation>& TimelineForms::visibleCoverShapes() const {
    return timelineFormsOnce(derived_->coverShapes, [&] { return VisibleItems::visibleCoverShapes(timeline_); });
}

const std::vector<FilterClip>& TimelineForms::visibleFilters() const {
    return timelineFormsOnce(derived_->filters, [&] { return VisibleItems::visibleFilters(timeline_); });
}

// The key holds the clip and the use but nothing about build. Callers must pass a build that gives
// the same result for the same key, because a later one is ignored.
JSONValue TimelineForms::outputSnapshot(const platform::Uuid& clipID, bool visual,
                                        const std::function<JSONValue()>& build) const {
    return Derived::once(derived_->snapshots[{clipID, visual}], build);
}

JSONValue TimelineForms::outputBinding(const AIFilmProductionGraph::Shot& shot,
                                       const std::function<JSONValue()>& build) const {
    if (shots_) {
        const std::vector<AIFilmProductionGraph::Shot>& list = *shots_;
        // Shots are matched by address, not by id. A copy of a listed shot is therefore not
        // recognised and has its binding built again on each call.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (&list[i] == &shot) return Derived::once(derived_->bindings[i], build);
    }
    return build();
}

}  // namespace tavlen::AIFilmProductionEvidence
