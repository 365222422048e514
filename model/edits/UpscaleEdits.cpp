#include "model/edits/UpscaleEdits.h"

#include "model/edits/ClipSourceSwap.h"

namespace tavlen::UpscaleEdits {

std::optional<std::string> recordedOriginalURL(const TimelineState& state, const platform::Uuid& clipID) {
    const EditClip* clip = state.clip(clipID);
    if (!clip || !clip->upscale) return std::nullopt;
    return clip->upscale->originalURL;
}

std::vector<platform::Uuid> revertUpscale(TimelineState& state, const platform::Uuid& clipRef,
                                          const std::string& originalURL) {
    // A copy: the caller may pass the id of a clip of `state`, which the relink below replaces.
    const platform::Uuid clipID = clipRef;
    const auto recorded = recordedOriginalURL(state, clipID);
    if (!recorded) return {};
    if (*recorded != originalURL) state.replaceMediaURL(*recorded, originalURL);
    return ClipSourceSwap::revert({clipID}, state);
}

}  // namespace tavlen::UpscaleEdits
