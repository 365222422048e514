#pragma once
// What the upscale tool and its completion ask of cloud upscaling beside the job list: the tiers
// of the catalogue, one tier evaluated for a range and target, the range sent, and the swap of
// clips to a result. Main thread only. CloudUpscalePipeline is the application's (and the one
// implementation); tests may hand in tiers and rows of their own.
#include "Tavlen/cloud/upscale/UpscalePanelInput.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "model/edits/ClipSourceSwap.h"
#include "model/timeline/TimelineState.h"

#include <vector>

namespace tavlen {

class PellamCatalog;

class UpscalePipeline {
public:
    // The new source a swap points clips at.
    using Replacement = ClipSourceSwap::Replacement;
    // The clips whose source a result replaces.
    struct SwapPlan {
        std::vector<platform::Uuid> clipIDs;
    };

    virtual ~UpscalePipeline() = default;

    // The catalogue's upscale models read as tiers, in catalogue order; unreadable ones skipped.
    virtual std::vector<UpscaleTier> offeredTiers(const PellamCatalog& catalog) const = 0;
    // The tier evaluated for the panel input's clip, a range choice and a target.
    virtual UpscaleTierRow row(const UpscalePanelInput& input, const UpscaleTier& tier, UpscaleRangeChoice choice,
                               UpscaleTarget target) const = 0;
    virtual UpscaleRange range(const UpscalePanelInput& input, UpscaleRangeChoice choice,
                               const UpscaleTier& tier) const = 0;

    // The picture clips that play the request's original or were upscaled from it.
    static SwapPlan swapPlan(const UpscaleRequest& request, const TimelineState& state) {
        return {ClipSourceSwap::clipIDs(request.originalURL, state)};
    }
    // Points the planned clips whose windows lie inside the result at it, each with its record;
    // the clips replaced.
    static std::vector<platform::Uuid> applySwap(const Replacement& replacement, const SwapPlan& plan,
                                                 TimelineState& state) {
        return ClipSourceSwap::apply(replacement, plan.clipIDs, state);
    }
};

// The tiers from the catalogue, the range by the upscale range rule (per tier: its length limit
// trims the handles), the tier's refusal for that range's length and the source's frame rate,
// the service's job request for the range, and the output size the target gives the source.
class CloudUpscalePipeline final : public UpscalePipeline {
public:
    std::vector<UpscaleTier> offeredTiers(const PellamCatalog& catalog) const override;
    UpscaleTierRow row(const UpscalePanelInput& input, const UpscaleTier& tier, UpscaleRangeChoice choice,
                       UpscaleTarget target) const override;
    UpscaleRange range(const UpscalePanelInput& input, UpscaleRangeChoice choice,
                       const UpscaleTier& tier) const override;
};

}  // namespace tavlen
