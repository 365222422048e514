#pragma once
// The arithmetic of cutting a run of main-track clips to the beats of a music clip: beats
// brought onto whole frames, the run placed end to end with every cut on a beat, and the
// placement written into a timeline (the run re-timed, its linked clips following, later main
// clips moved by the change in the run's length). Values only: no files, no state.
#include "model/timeline/TimelineState.h"

#include <optional>
#include <vector>

namespace tavlen::AIBeatCuts {

struct Clip {
    platform::Uuid id;
    double start = 0;        // timeline seconds
    double duration = 0;     // timeline seconds
    double maxDuration = 0;  // the longest it may get before its media runs out; >= duration
    friend bool operator==(const Clip&, const Clip&) = default;
};

struct Placed {
    platform::Uuid id;
    double start = 0;
    double duration = 0;
    // Beat intervals spanned; none when no beat could end the clip and it kept its length.
    std::optional<int> beats;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Shortest clip a beat may make, and the slack on either edge of a candidate beat.
inline constexpr double shortestClip = 0.4;
inline constexpr double slack = 0.0005;

// The beats on whole frames (halves away from zero); beats that fall on a frame already taken
// go. A frame duration of 0 or less leaves them as they are.
std::vector<double> snapToFrames(const std::vector<double>& beats, double frameDuration);
// One placed clip per clip, in order; `beatsPerClip` above 0 fixes the count, else each clip
// ends on the beat nearest its own end.
std::vector<Placed> place(const std::vector<Clip>& clips, const std::vector<double>& beats,
                          std::optional<int> beatsPerClip);
// Beat intervals between two times (the beats within, less one; never below 0).
int beatCount(const std::vector<double>& beats, double from, double to);
// A clip linked to a re-timed one follows its edges: at least 0.4 s, within its own media.
void retimeLinked(EditClip& clip, double endShift, double startShift);
void apply(const std::vector<Placed>& placed, TimelineState& state);

}  // namespace tavlen::AIBeatCuts
