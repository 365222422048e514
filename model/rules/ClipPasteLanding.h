#pragma once
// Where pasted clips go: clips copied from one lane stay together, video lanes keep
// their stacking order, a pasted clip never overlaps a clip already on its lane by more
// than 1 ms, and clips that fit nowhere get new lanes (overlays on top, audio at the
// bottom).

#include "model/rules/TimelineLinkage.h"
#include "model/rules/TimelinePasteLanding.h"

#include <optional>
#include <vector>

namespace tavlen::ClipPasteLanding {

struct Item {
    TimelineClipboardPayload::Lane lane;
    TimelineSpan span;
    friend bool operator==(const Item&, const Item&) = default;
};

struct Target {
    enum class Kind { existing, newOverlay, newAudio };
    Kind kind = Kind::existing;
    TrackSlot slot;  // existing
    int lane = 0;    // k-th new lane of this paste
    static Target existing(TrackSlot s) { return {Kind::existing, s, 0}; }
    static Target newOverlay(int k) { return {Kind::newOverlay, {}, k}; }
    static Target newAudio(int k) { return {Kind::newAudio, {}, k}; }
    friend bool operator==(const Target& a, const Target& b) {
        return a.kind == b.kind && (a.kind == Kind::existing ? a.slot == b.slot : a.lane == b.lane);
    }
};

void place(const std::vector<TimelineClipboardPayload::Clip>& entries, double offset,
           const std::optional<TrackSlot>& track, TimelineState& state, TimelinePasteResult& result);
std::vector<Target> targets(const std::vector<Item>& items, const TimelineState& state,
                            const std::optional<TrackSlot>& preferred);
void apply(std::vector<EditClip> clips, const std::vector<Target>& targets, TimelineState& state);

}  // namespace tavlen::ClipPasteLanding
