/*
 * Answers the pipeline's questions by forwarding to the tier, panel input and row code, holding no
 * state of its own.
 */
#include "Tavlen/ai/upscale/UpscalePipeline.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"

namespace tavlen {

std::vector<UpscaleTier> CloudUpscalePipeline::offeredTiers(const PellamCatalog& catalog) const {
    return UpscaleTier::tiers(catalog);
}

UpscaleRange CloudUpscalePipeline::range(const UpscalePanelInput& input, UpscaleRangeChoice choice,
                                         const UpscaleTier& tier) const {
    return input.range(choice, tier);
}

UpscaleTierRow CloudUpscalePipeline::row(const UpscalePanelInput& input, const UpscaleTier& tier,
                                         UpscaleRangeChoice choice, UpscaleTarget target) const {
    // One tier goes in and its row is taken out; rows must not return an empty list here, as
    // front() would then be undefined.
    return UpscaleTierRow::rows({tier}, choice, target, input).front();
}

}  // namespace tavlen
