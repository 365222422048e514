#pragma once
// Transitions at the seams of the main track: where a transition picked in the library
// lands, setting one, putting one seam's transition on every seam, and removing them all.

#include "model/edits/EditTiming.h"
#include "model/timeline/EditSelection.h"

#include <optional>

namespace tavlen {

// The cut between a main-track clip and the next one, both clips as they were when found.
struct TransitionSeam {
    EditClip outgoing;
    EditClip incoming;
    friend bool operator==(const TransitionSeam&, const TransitionSeam&) = default;
};

// Where a library transition lands, or why it cannot.
struct TransitionLibraryTarget {
    enum class Kind { seam, noSeam, multipleSelection, notAdjacent };
    Kind kind = Kind::noSeam;
    std::optional<TransitionSeam> seam;  // for `seam` only

    static TransitionLibraryTarget at(TransitionSeam s) { return {Kind::seam, std::move(s)}; }
    static TransitionLibraryTarget noSeam() { return {Kind::noSeam, std::nullopt}; }
    static TransitionLibraryTarget multipleSelection() { return {Kind::multipleSelection, std::nullopt}; }
    static TransitionLibraryTarget notAdjacent() { return {Kind::notAdjacent, std::nullopt}; }
    friend bool operator==(const TransitionLibraryTarget&, const TransitionLibraryTarget&) = default;
};

}  // namespace tavlen

namespace tavlen::TransitionEdits {

inline constexpr double newTransitionDuration = 0.5;
inline constexpr double minimumDuration = 0.1;
inline constexpr double maximumDuration = 3;

double clampedDuration(double seconds);  // 0.1...3
// Sets the transition after the clip wherever it lies; `keepDuration` leaves its length.
void setTransition(TimelineState& state, ClipTransition kind, double duration, const platform::Uuid& clipID,
                   bool keepDuration);
// Every main-track clip that has a successor gets the kind and the duration as given.
void setTransitionOnAllSeams(TimelineState& state, ClipTransition kind, double duration);
// Every main-track clip loses its transition; the stored durations stay.
void removeAllTransitions(TimelineState& state);
bool hasMainTrackTransitions(const TimelineState& state);
// The clips meet or overlap (no gap of 0.02 s or more).
bool seamTouches(const EditClip& outgoing, const EditClip& incoming);

TransitionLibraryTarget transitionTarget(const TimelineState& state, const EditSelection& selection, double at);

// Dropping a transition on the seam after a clip: a new one gets 0.5 s, an existing one
// keeps its length and takes the kind. None when the clip is gone.
std::optional<StateEdit> applyTransition(const TimelineState& state, ClipTransition kind, const platform::Uuid& clipID);
// That clip's transition on every seam; none when the clip is gone or has none.
std::optional<StateEdit> applyTransitionToAllSeams(const TimelineState& state, const platform::Uuid& fromClipID);

}  // namespace tavlen::TransitionEdits
