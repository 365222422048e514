#pragma once
// A track of the timeline and where a clip sits in one.

#include <cstddef>

namespace tavlen {

struct TrackSlot {
    enum class Kind { main, overlay, audio };
    Kind kind = Kind::main;
    int index = 0;  // lane index from 0; unused for main

    static TrackSlot main() { return {Kind::main, 0}; }
    static TrackSlot overlay(int i) { return {Kind::overlay, i}; }
    static TrackSlot audio(int i) { return {Kind::audio, i}; }

    friend bool operator==(const TrackSlot& a, const TrackSlot& b) {
        return a.kind == b.kind && (a.kind == Kind::main || a.index == b.index);
    }
};

struct ClipLocation {
    TrackSlot track;
    std::size_t clipIndex = 0;
    friend bool operator==(const ClipLocation&, const ClipLocation&) = default;
};

}  // namespace tavlen
