#pragma once
// What one step changed between two timelines, told to the listeners of a project so that
// each does only its share (the preview rebuilds for clips, the audio engine takes a mix
// change in place, overlay views redraw for shapes and texts).

#include <string>

namespace tavlen {

struct TimelineState;

struct ChangeSet {
    bool mainClips = false;   // clips of the main track
    bool lanes = false;       // overlay or audio lanes, their clips or settings
    bool subtitles = false;   // the subtitle document, its cues, companion or settings
    bool shapes = false;
    bool texts = false;
    bool filters = false;
    bool markers = false;     // ruler markers
    bool settings = false;    // every other field: canvas, frame rate, volumes, switches, plan
    // Only volumes, audio fades, volume curves or settings of existing sound scenes differ.
    bool audioMixOnly = false;

    bool any() const { return mainClips || lanes || subtitles || shapes || texts || filters || markers || settings; }
    bool clips() const { return mainClips || lanes; }

    // Compares list by list; lists still shared by both timelines count as unchanged at once.
    static ChangeSet between(const TimelineState& before, const TimelineState& after);

    friend bool operator==(const ChangeSet&, const ChangeSet&) = default;
};

// True when the two timelines are equal once every clip, lane and track has a neutral mix
// (volume 1, no audio fades or volume curve, one fixed sound scene where a clip has one).
// Gives the same answer as comparing `withNeutralAudioMix()` of both, without copying
// the lists the two still share.
bool equalApartFromAudioMix(const TimelineState& a, const TimelineState& b);

}  // namespace tavlen
