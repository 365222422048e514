#pragma once
// What the upscale tool and its completion ask of the cloud upscaling pipeline: the tiers of the
// catalogue, one tier evaluated for a range and target, the range sent, the running jobs, and
// the swap of clips to a result. Main thread only.
#include "Tavlen/ai/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscalePanelInput.h"
#include "model/edits/ClipSourceSwap.h"
#include "model/timeline/TimelineState.h"

#include <memory>
#include <vector>

namespace tavlen {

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
    virtual std::vector<UpscaleTier> offeredTiers(const mcpkit::JSONValue& catalog) const = 0;
    // The tier evaluated for the panel input's clip, a range choice and a target.
    virtual UpscaleTierRow row(const UpscalePanelInput& input, const UpscaleTier& tier, UpscaleRangeChoice choice,
                               UpscaleTarget target) const = 0;
    virtual UpscaleRange range(const UpscalePanelInput& input, UpscaleRangeChoice choice,
                               const UpscaleTier& tier) const = 0;

    // The upscale activity's list.
    virtual const std::vector<std::shared_ptr<UpscaleJob>>& jobs() const = 0;
    // The job whose request's original URL is `originalURL`, if any.
    std::shared_ptr<UpscaleJob> job(const std::string& originalURL) const {
        for (const auto& job : jobs())
            if (job->request.originalURL == originalURL) return job;
        return nullptr;
    }
    virtual void append(std::shared_ptr<UpscaleJob> job) = 0;
    // Removes the job, cancelling it while it runs (the pipeline then ends it as stopped).
    virtual void remove(const UpscaleJob& job) = 0;
    // Runs the job unless it already runs; reports through its handlers, later, holding the job
    // alive while they run (a handler may remove it from the list).
    virtual void start(UpscaleJob& job) = 0;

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

}  // namespace tavlen
