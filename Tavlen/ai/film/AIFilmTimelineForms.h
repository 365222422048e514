#pragma once
// The timeline-wide forms the production snapshots read (the renderer's working copy and its
// canvas, the unmeasured audio mix, subtitle blocks, visible items) and the output snapshots
// already built, derived on first use for one report over one timeline. A report builds one
// and hands it to every snapshot so that none of them derives the whole timeline again; nothing
// outlives the report, so every get_timeline still computes afresh.
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavlen {
struct TimelineState;
struct PixelSize;
struct SubtitleScreenBlock;
struct TextOverlay;
struct ShapeAnnotation;
struct FilterClip;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace platform::audio {
struct AudioEngineConfig;
}

namespace tavlen::AIFilmProductionEvidence {

class TimelineForms {
public:
    // `timeline` must outlive the forms; it is read, never copied.
    explicit TimelineForms(const TimelineState& timeline);
    // Also keeps the output binding of each of `shots` (the report's own list, unchanged while
    // the forms live) once built.
    TimelineForms(const TimelineState& timeline, const std::vector<AIFilmProductionGraph::Shot>& shots);
    ~TimelineForms();
    TimelineForms(const TimelineForms&) = delete;
    TimelineForms& operator=(const TimelineForms&) = delete;

    const TimelineState& timeline() const { return timeline_; }
    // What the renderer draws from: main clips in start order, transitions resolved, holds set.
    const TimelineState& working() const;
    PixelSize workingCanvas() const;
    // The audio engine's description without the scenes' loudness compensation.
    const platform::audio::AudioEngineConfig& unmeasuredMix() const;
    const std::vector<SubtitleScreenBlock>& subtitleBlocks() const;
    const std::vector<TextOverlay>& visibleTexts() const;
    const std::vector<ShapeAnnotation>& visibleDrawnShapes() const;
    const std::vector<ShapeAnnotation>& visibleCoverShapes() const;
    const std::vector<FilterClip>& visibleFilters() const;

    // The output snapshot of (clip, use) that `build` makes, built once: a later ask gets the
    // same value, or the same failure rethrown.
    mcpkit::JSONValue outputSnapshot(const platform::Uuid& clipID, bool visual,
                                     const std::function<mcpkit::JSONValue()>& build) const;
    // The output binding `build` makes for `shot`: built once when `shot` is an element of the
    // list the forms were made with, else every time.
    mcpkit::JSONValue outputBinding(const AIFilmProductionGraph::Shot& shot,
                                    const std::function<mcpkit::JSONValue()>& build) const;

private:
    struct Derived;
    const TimelineState& timeline_;
    const std::vector<AIFilmProductionGraph::Shot>* shots_ = nullptr;
    std::unique_ptr<Derived> derived_;
};

}  // namespace tavlen::AIFilmProductionEvidence
