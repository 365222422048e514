#pragma once
// Why an upscale tier cannot take a request, with the sentence the AI reads and the short text
// the panel shows under a refused tier.
#include "Tavlen/cloud/upscale/UpscaleTarget.h"

#include <string>
#include <variant>
#include <vector>

namespace tavlen {

struct UpscaleRefusal {
    // Longer than the tier's maxSourceSeconds.
    struct TooLong {
        double maxSourceSeconds = 0;
        friend bool operator==(const TooLong&, const TooLong&) = default;
    };
    // Faster than the tier's maxSourceFPS.
    struct FrameRateTooHigh {
        double maxSourceFPS = 0;
        friend bool operator==(const FrameRateTooHigh&, const FrameRateTooHigh&) = default;
    };
    // A target the tier does not offer; it offers these.
    struct TargetNotOffered {
        std::vector<UpscaleTarget> targets;
        friend bool operator==(const TargetNotOffered&, const TargetNotOffered&) = default;
    };

    std::variant<TooLong, FrameRateTooHigh, TargetNotOffered> reason;

    friend bool operator==(const UpscaleRefusal&, const UpscaleRefusal&) = default;

    // The whole English sentence, for the AI.
    std::string message() const;
    // The short text under a refused tier, in the interface language.
    std::string label() const;
};

}  // namespace tavlen
