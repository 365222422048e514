#include "Tavlen/ai/upscale/UpscalePipeline.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"

namespace tavlen {

std::vector<UpscaleTier> CloudUpscalePipeline::offeredTiers(const PellamCatalog& catalog) const {
    return UpscaleTier::tiers(catalog);
}

UpscaleRange CloudUpscalePipeline::range(const UpscalePanelInput& input, UpscaleRangeChoice choice,
                                         const UpscaleTier& tier) const {
    return UpscaleRange::make(choice, input.clipID, input.uses, input.originalInfo.duration,
                              input.originalInfo.frameRate, tier.maxSourceSeconds);
}

UpscaleTierRow CloudUpscalePipeline::row(const UpscalePanelInput& input, const UpscaleTier& tier,
                                         UpscaleRangeChoice choice, UpscaleTarget target) const {
    const MediaInfo& source = input.originalInfo;
    const double seconds = range(input, choice, tier).duration();
    UpscaleTierRow result;
    result.tier = tier;
    result.refusal = tier.refusal(target, seconds, source.frameRate);
    result.jobRequest = upscaleJobRequest(
        tier.id, target,
        upscaleSourceFacts(source.displaySize.width, source.displaySize.height, seconds, source.frameRate));
    const MediaSize size = outputSize(target, source.displaySize);
    result.estimatedSize = {size.width, size.height};
    return result;
}

}  // namespace tavlen
