/*
 * Evaluates one range choice and target against a list of tiers: the panel model gives the
 * source's facts and the range, and each tier then yields its refusal and its request. A refusing
 * tier still gets a row with a request.
 */
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"

namespace tavlen {

std::vector<UpscaleTierRow> UpscaleTierRow::rows(const std::vector<UpscaleTier>& tiers, UpscaleRangeChoice choice,
                                                 UpscaleTarget target, const UpscalePanelModel& model) {
    std::vector<UpscaleTierRow> out;
    if (tiers.empty()) return out;
    const MediaInfo& info = model.originalInfo;
    // Depends only on the target and the source, so it is worked out once for the whole list.
    const MediaSize estimate = outputSize(target, info.displaySize);
    out.reserve(tiers.size());
    for (const UpscaleTier& tier : tiers) {
        // Per tier: the handles and the trim to the tier's limit differ.
        const double length = model.range(choice, tier).duration();
        // Refusal and request take the same trimmed length, so the length judged is the length
        // priced.
        UpscaleTierRow row{tier, tier.refusal(target, length, info.frameRate),
                           upscaleJobRequest(tier.id, target,
                                             upscaleSourceFacts(info.displaySize.width, info.displaySize.height,
                                                                length, info.frameRate)),
                           {estimate.width, estimate.height}};
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace tavlen
