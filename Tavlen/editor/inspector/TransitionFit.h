#pragma once
// How long a transition the seam between two main-track clips allows: not at all when the
// clips do not touch, not at all for a blend when they are too short, else a length in
// seconds. The inspector's transition block explains the answer and bounds its slider by it.
#include "model/timeline/EditClip.h"

namespace tavlen {

struct TransitionFit {
    enum class Kind { notTouching, tooShort, seconds };
    Kind kind = Kind::notTouching;
    double seconds = 0;  // for `seconds` only

    bool allows() const { return kind == Kind::seconds; }
    static TransitionFit of(const EditClip& outgoing, const EditClip& incoming, ClipTransition kind);
    friend bool operator==(const TransitionFit&, const TransitionFit&) = default;
};

}  // namespace tavlen
