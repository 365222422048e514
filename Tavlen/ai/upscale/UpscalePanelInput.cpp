/*
 * Gathers what the upscale panel needs from the timeline for one video clip, including the source
 * range of each video clip playing the same file, and from those uses picks the range the panel
 * starts on.
 */
#include "Tavlen/ai/upscale/UpscalePanelInput.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

UpscaleRangeChoice UpscalePanelInput::defaultRangeChoice() const {
    return longerUpscaleUse(clipID, uses) ? UpscaleRangeChoice::longestUse : UpscaleRangeChoice::thisClip;
}

std::optional<UpscalePanelInput> UpscalePanelInput::make(const TimelineState& state, const platform::Uuid& clipID,
                                                         const std::optional<std::filesystem::path>& documentFolder) {
    const EditClip* clip = state.clip(clipID);
    if (!clip || clip->isAudioOnly || clip->isStillImage() || !clip->info) return std::nullopt;
    const MediaInfo& info = *clip->info;
    // Written as a negated test so that a NaN side is refused along with sizes below 1.
    if (!(info.displaySize.width >= 1 && info.displaySize.height >= 1)) return std::nullopt;

    UpscalePanelInput input;
    input.clipID = clipID;
    input.clipName = clip->mediaName();
    input.originalURL = clip->sourceURL;
    input.originalInfo = info;
    // The clip itself passes this test too, so its own use is in the list that longerUpscaleUse
    // compares.
    for (const EditClip& other : state.allClips())
        if (!other.isAudioOnly && !other.isStillImage() && std::string(other.sourceURL) == input.originalURL)
            input.uses.push_back({other.id, other.sourceStart, other.sourceStart + other.sourceDuration});
    const PixelSize canvas = state.canvasSize();
    input.canvasShortSide = std::max(0, std::min(canvas.width, canvas.height));
    if (documentFolder) input.fallbackFolders.push_back(documentFolder->string());
    return input;
}

}  // namespace tavlen
