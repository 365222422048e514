/*
 * Gathers from a timeline clip what the upscale panel starts with, or gives nothing when the clip
 * has no picture to upscale, and picks the range to propose first.
 */
#include "Tavlen/cloud/upscale/UpscalePanelInput.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

UpscaleRangeChoice UpscalePanelInput::defaultRangeChoice() const {
    return UpscaleUse::longer(clipID, uses) ? UpscaleRangeChoice::longestUse : UpscaleRangeChoice::thisClip;
}

std::optional<UpscalePanelInput> UpscalePanelInput::make(const TimelineState& state, const platform::Uuid& clipID,
                                                         const std::optional<std::filesystem::path>& documentFolder) {
    const EditClip* clip = state.clip(clipID);
    if (!clip || clip->isAudioOnly || clip->isStillImage()) return std::nullopt;
    // An upscaled clip is upscaled again from its first original.
    std::optional<MediaInfo> originalInfo = clip->info.optional();
    // The stored facts of the original win over the clip's own, so the size checked below is the
    // original's.
    if (clip->upscale && clip->upscale->originalInfo) originalInfo = clip->upscale->originalInfo;
    if (!originalInfo) return std::nullopt;
    const MediaInfo& info = *originalInfo;
    // Written as a negated test so that a NaN size is refused too.
    if (!(info.displaySize.width >= 1 && info.displaySize.height >= 1)) return std::nullopt;

    UpscalePanelInput input;
    input.clipID = clipID;
    input.clipName = clip->mediaName();
    input.originalURL = clip->upscale ? clip->upscale->originalURL : clip->sourceURL.get();
    input.originalInfo = info;
    // Uses are looked up by the original's URL, so originalURL must be set first.
    input.uses = UpscaleUse::uses(input.originalURL, state);
    const PixelSize canvas = state.canvasSize();
    // A 1920 by 1080 canvas gives 1080; a negative side gives 0.
    input.canvasShortSide = std::max(0, std::min(canvas.width, canvas.height));
    if (documentFolder) input.fallbackFolders.push_back(*documentFolder);
    return input;
}

}  // namespace tavlen
