/*
 * Words each reason a cloud job can stop for as a sentence that tells the user what is known about
 * the charge.
 */
#include "Tavlen/ai/upscale/UpscaleJob.h"

namespace tavlen {

std::string pellamStopMessage(PellamStopReason reason) {
    switch (reason) {
        case PellamStopReason::notStarted: return "Stopped before Pellam started it; no credits were spent.";
        case PellamStopReason::alreadyStarted:
            return "Pellam had already started it, so it could not be cancelled. Keep querying the original job's "
                   "billing; a successful result is saved to the user's Pellam library.";
        case PellamStopReason::cancelUnconfirmed:
            return "Orvik could not reach Pellam to cancel it; it may still finish and appear in the user's Pellam "
                   "library.";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new reason is not handled.
    return {};
}

}  // namespace tavlen
