#include "Tavlen/ai/upscale/UpscaleJob.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

double transferPercent(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return std::round(std::clamp(fraction, 0.0, 1.0) * 100);
}

}  // namespace

JSONValue::Object CloudJobProgress::jsonValue(Clock::time_point now) const {
    JSONValue::Object out;
    const double seconds = std::chrono::duration<double>(now - phaseStarted).count();
    out["phase_seconds"] = std::max(0.0, std::floor(seconds));
    std::visit(
        [&](const auto& phase) {
            using Phase = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<Phase, Uploading>) {
                out["phase"] = "uploading";
                out["transfer_percent"] = transferPercent(phase.fraction);
            } else if constexpr (std::is_same_v<Phase, Queued>) {
                out["phase"] = "queued";
                out["queue_position"] = phase.position;
            } else if constexpr (std::is_same_v<Phase, Downloading>) {
                out["phase"] = "downloading";
                out["transfer_percent"] = transferPercent(phase.fraction);
            } else if constexpr (std::is_same_v<Phase, Preparing>) {
                out["phase"] = "preparing";
            } else if constexpr (std::is_same_v<Phase, Processing>) {
                out["phase"] = "processing";
            } else {
                out["phase"] = "finishing";
            }
        },
        phase);
    if (typicalSeconds && std::isfinite(*typicalSeconds)) out["typical_seconds"] = *typicalSeconds;
    return out;
}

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
    return {};
}

}  // namespace tavlen
