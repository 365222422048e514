#pragma once
// The row a dragged or dropped clip lands on: an existing lane or the main track, a new lane
// after the last one, or a new lane inserted at a seam between lanes.

#include <cstdint>

namespace tavlen {

struct TrackDropTarget {
    enum class Kind { overlay, audio, insertOverlay, insertAudio, main, newOverlayTop, newAudioBottom };
    Kind kind = Kind::main;
    std::int64_t index = 0;  // lane or insertion index; 0 for the cases without one

    static TrackDropTarget overlay(std::int64_t i) { return {Kind::overlay, i}; }
    static TrackDropTarget audio(std::int64_t i) { return {Kind::audio, i}; }
    static TrackDropTarget insertOverlay(std::int64_t i) { return {Kind::insertOverlay, i}; }
    static TrackDropTarget insertAudio(std::int64_t i) { return {Kind::insertAudio, i}; }
    static TrackDropTarget main() { return {Kind::main, 0}; }
    static TrackDropTarget newOverlayTop() { return {Kind::newOverlayTop, 0}; }
    static TrackDropTarget newAudioBottom() { return {Kind::newAudioBottom, 0}; }

    bool isInsertion() const { return kind == Kind::insertOverlay || kind == Kind::insertAudio; }

    auto operator<=>(const TrackDropTarget&) const = default;
};

}  // namespace tavlen
